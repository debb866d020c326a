#!/usr/bin/python3
"""Reads every file of a .cvdiag package with Python's own ZIP and JSON readers and prints, as
JSON: the files that do not parse (torn), the timeline's sample numbers, the manifest and the
read-me."""
import json
import sys
import zipfile

torn, samples, manifest, read_me = [], [], None, ""
with zipfile.ZipFile(sys.argv[1]) as archive:
    valid = archive.testzip() is None
    for info in archive.infolist():
        if info.is_dir():
            continue
        name = info.filename.split("/")[-1]
        data = archive.read(info)
        if name.startswith("."):
            # A hidden temporary file is a write that never completed.
            torn.append(name)
            continue
        try:
            text = data.decode("utf-8")
            if name.endswith(".json"):
                document = json.loads(text)
                if name == "manifest.json":
                    manifest = document
            elif name.endswith(".jsonl"):
                if text and not text.endswith("\n"):
                    raise ValueError("unterminated last line")
                records = [json.loads(line) for line in text.splitlines() if line]
                if name == "collection-timeline.jsonl":
                    samples = [record["sample"] for record in records if "sample" in record]
            elif name == "READ-ME.txt":
                read_me = text
        except ValueError:
            torn.append(name)
print(json.dumps({"valid": valid, "torn": torn, "samples": samples, "manifest": manifest, "readMe": read_me}))
