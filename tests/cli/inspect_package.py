#!/usr/bin/python3
"""Prints what a .cvdiag package holds, as JSON, read with Python's own ZIP reader."""
import json
import stat
import sys
import zipfile

TEXT_FILES = ("collection-timeline.jsonl", "manifest.json", "READ-ME.txt", "system.json")

with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = []
    texts = {}
    for info in archive.infolist():
        mode = info.external_attr >> 16
        entries.append({
            "name": info.filename,
            "directory": info.is_dir(),
            "permissions": stat.S_IMODE(mode),
        })
        if info.filename.split("/")[-1] in TEXT_FILES:
            texts[info.filename.split("/")[-1]] = archive.read(info).decode("utf-8")
    print(json.dumps({"entries": entries, "texts": texts, "valid": archive.testzip() is None}))
