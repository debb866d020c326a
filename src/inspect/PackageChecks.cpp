// The structure and consistency checks of a package's folder, files, records and counts.
#include "inspect/PackageChecks.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/readers/LogEvents.hpp"
#include "core/collection/snapshots/LifecycleRetention.hpp"
#include "inspect/PackageSchema.hpp"

#include <set>

namespace OBXPackageChecks {
namespace {

// The collector stops appending to a JSON-lines file once it holds this many bytes.
constexpr std::size_t appendBound = 2'000'000;

// Accepts exactly 36 characters, with hyphens at positions 8, 13, 18 and 23 and 0-9 or A-F
// everywhere else. A lower-case digit fails, so an ID has one accepted spelling and can be
// compared with the folder name byte by byte.
bool isCanonicalUUID(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The returned pointer leads into the document itself, so it holds only while that JSON stays
// alive and unchanged. A null object, an absent key and a value of another type all give null,
// which lets callers pass the result of `document` straight in.
const std::string* stringAt(const Json* object, const char* key)
{
    if (!object)
        return nullptr;
    const auto found = object->find(key);
    return found != object->end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// Only a JSON number written as an integer counts: 3 gives 3, while 3.0 and "3" give nothing. The
// callers then skip the comparison, as a wrong type is a matter for `RecordTypes`.
std::optional<std::int64_t> integerAt(const Json* object, const char* key)
{
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    return found != object->end() && found->is_number_integer() ? std::optional(found->get<std::int64_t>())
                                                                : std::nullopt;
}

// Serves a single run: `run` moves the findings out at the end. It owns none of the package, and
// both `contents_` and `manifest_` point into the caller's contents, which must outlive it.
class Checker {
public:
    // The record type findings seed the list, so they come before those of the checks below.
    // `manifest_` is null both for an absent manifest and for one that did not parse; `run` tells
    // the two apart.
    Checker(const PackageContents& contents, Findings recordTypes)
        : contents_(contents)
        , manifest_(contents.document(OBXPackageLayout::manifest))
        , findings_(std::move(recordTypes))
    { }

    Findings run()
    {
        // A manifest that is there but could not be read has its own finding already.
        const bool present = contents_.has(OBXPackageLayout::manifest)
            || contents_.archive.refused.contains(std::string(OBXPackageLayout::manifest));
        if (!present) {
            add("manifest-missing", "", std::nullopt, "", "The package holds no manifest.json.");
        } else if (manifest_) {
            // These four read the manifest, and `checkIncludedFiles` dereferences `manifest_`
            // without a test, so they must stay inside this branch.
            checkCollectionID();
            checkIncludedFiles();
            checkSamples();
            checkPromptCount();
        }
        // These need only the coverage, the timeline, the stall summary and the events and
        // lifecycle files, so they run even when the manifest is missing or unreadable.
        checkCoverageCounts();
        checkWritableContent();
        checkStallMarker();
        return std::move(findings_);
    }

private:
    void checkCollectionID()
    {
        // The folder is compared only once the ID itself is well formed, so a bad ID gives one
        // finding rather than two. An archive without a single top-level folder has nothing to
        // compare.
        const std::string* id = stringAt(manifest_, "collectionID");
        if (!id || !isCanonicalUUID(*id))
            add("collection-id", OBXPackageLayout::manifest, std::nullopt, "$.collectionID",
                "The collection ID is not a UUID in canonical upper-case form.");
        else if (!contents_.archive.folder.empty()
            && contents_.archive.folder != std::string(OBXPackageLayout::folderPrefix) + *id)
            add("collection-id", OBXPackageLayout::manifest, std::nullopt, "$.collectionID",
                "The collection ID does not match the package's folder name.");
    }

    void checkIncludedFiles()
    {
        const auto listed = manifest_->find("includedFiles");
        if (listed == manifest_->end() || !listed->is_array())
            return;
        // Collects the listed names while looking for repeats, then serves the opposite check,
        // from the files back to the list.
        std::set<std::string> names;
        for (std::size_t index = 0; index < listed->size(); ++index) {
            const auto& name = (*listed)[index];
            if (!name.is_string())
                continue;
            const auto& text = name.get_ref<const std::string&>();
            // A repeat is reported as such and not looked up again. With ["a", "a"] and no file
            // "a", index 0 is reported as missing and index 1 as listed twice. A refused entry
            // counts as present, since it has a finding of its own.
            if (!names.insert(text).second)
                add("included-files", OBXPackageLayout::manifest, std::nullopt,
                    OBXPackageSchema::element("$.includedFiles", index), "A file is listed twice.");
            else if (!contents_.archive.files.contains(text) && !contents_.archive.refused.contains(text))
                add("included-files", OBXPackageLayout::manifest, std::nullopt,
                    OBXPackageSchema::element("$.includedFiles", index), "A listed file is missing from the package.");
        }
        // The comparison uses `entryName` because the key of an unexpected file is only "other
        // file N"; the finding shows that key. The manifest is one of these files, so it has to
        // list itself as well.
        for (const auto& [name, file] : contents_.files)
            if (!names.contains(file.entryName))
                add("included-files", name, std::nullopt, "", "The file is present but not listed in includedFiles.");
    }

    void checkSamples()
    {
        const auto samples = integerAt(manifest_, "samples");
        if (!samples)
            return;
        // Stays empty until a sample is seen, so that a timeline without samples differs from one
        // whose last sample is 0.
        std::optional<std::int64_t> last;
        for (const auto& record : contents_.records(OBXPackageLayout::collectionTimeline)) {
            const auto sample = integerAt(&record.value, "sample");
            if (!sample)
                continue;
            // Each number is compared with the one just before it, and an equal number is a
            // finding too. The sequence 5, 3, 4 gives one finding, at 3, and leaves 4 as the last
            // sample.
            if (last && *sample <= *last)
                add("sample-count", OBXPackageLayout::collectionTimeline, record.line, "$.sample",
                    "Sample numbers do not increase along the timeline.");
            last = sample;
        }
        const auto timeline = contents_.archive.files.find(OBXPackageLayout::collectionTimeline);
        // A timeline that has reached the append bound may have lost its tail, so the manifest can
        // rightly count samples that it does not hold. A missing timeline is not bounded.
        const bool bounded = timeline != contents_.archive.files.end() && timeline->second.size() >= appendBound;
        if (!last) {
            if (*samples > 0 && !bounded)
                add("sample-count", OBXPackageLayout::manifest, std::nullopt, "$.samples",
                    "The manifest counts samples that the timeline does not hold.");
            return;
        }
        // With 120 samples in the manifest, a last sample of 100 is a finding unless the timeline
        // is bounded, while 121 is a finding either way: the bound explains missing samples, never
        // extra ones.
        if (*last > *samples || (!bounded && *last != *samples))
            add("sample-count", OBXPackageLayout::manifest, std::nullopt, "$.samples",
                "The manifest's sample count disagrees with the timeline.");
    }

    void checkPromptCount()
    {
        const auto count = integerAt(manifest_, "promptRecordCount");
        if (!count)
            return;
        // A missing file yields an empty list, so it agrees with a count of 0. Lines that did not
        // parse as objects are not in the list and make the count disagree.
        const auto& records = contents_.records(OBXPackageLayout::promptOutput);
        if (static_cast<std::size_t>(*count) != records.size() || *count < 0)
            add("prompt-count", OBXPackageLayout::manifest, std::nullopt, "$.promptRecordCount",
                "The manifest's prompt record count disagrees with prompt-output.jsonl.");
    }

    void checkCoverageCounts()
    {
        const Json* coverage = contents_.document(OBXPackageLayout::logCoverage);
        if (!coverage || !coverage->contains("logs") || !(*coverage)["logs"].is_array())
            return;
        const auto& logs = (*coverage)["logs"];
        for (std::size_t index = 0; index < logs.size(); ++index) {
            const auto eventCount = integerAt(&logs[index], "eventCount");
            const std::string* source = stringAt(&logs[index], "source");
            // An entry is compared only when it has both an integer count and a source; the source
            // is looked up as a file name.
            if (!eventCount || !source)
                continue;
            const std::string path = OBXPackageSchema::element("$.logs", index) + ".eventCount";
            const auto file = contents_.files.find(*source);
            if (file == contents_.files.end() || file->second.kind != FileKind::events)
                add("event-count", OBXPackageLayout::logCoverage, std::nullopt, path,
                    "A log with events has no events file in the package.");
            else if (static_cast<std::int64_t>(file->second.recordCount) != *eventCount)
                add("event-count", OBXPackageLayout::logCoverage, std::nullopt, path,
                    "The coverage's event count disagrees with the events file.");
        }
    }

    // Content the collector cannot write: more records than it keeps, events files that the
    // coverage does not list.
    void checkWritableContent()
    {
        // Gathers the source of every coverage entry, whether or not it has an event count.
        std::set<std::string> covered;
        const Json* coverage = contents_.document(OBXPackageLayout::logCoverage);
        if (coverage && coverage->contains("logs") && (*coverage)["logs"].is_array())
            for (const auto& log : (*coverage)["logs"])
                if (const std::string* source = stringAt(&log, "source"))
                    covered.insert(*source);
        for (const auto& [name, file] : contents_.files) {
            const bool lifecycle = file.kind == FileKind::lifecycle;
            if (file.kind != FileKind::events && !lifecycle)
                continue;
            const std::size_t limit = lifecycle ? OBXLifecycleRetention::maximumRecords : OBXLogEvents::maximumLines;
            // A file holding exactly the limit passes; one record more is a finding.
            if (file.recordCount > limit)
                add("records-beyond-limit", name, std::nullopt, "",
                    "The file holds more records than the collector ever keeps.");
            // Without a readable coverage document this is skipped, or its absence would be
            // repeated for each events file. A document that has no `logs` array covers nothing,
            // so every events file is reported.
            if (!lifecycle && coverage && !covered.contains(name))
                add("events-not-covered", name, std::nullopt, "",
                    "The events file is not listed in log-coverage.json.");
        }
    }

    void checkStallMarker()
    {
        const std::string* markedAt = stringAt(contents_.document(OBXPackageLayout::stallSummary), "markedAt");
        if (!markedAt)
            return;
        // The last timeline record with an `event` key decides, in file order and not by comparing
        // times. If its `observedAt` is not a string, this goes back to null and counts as no
        // marker.
        const std::string* latest = nullptr;
        for (const auto& record : contents_.records(OBXPackageLayout::collectionTimeline))
            if (record.value.contains("event"))
                latest = stringAt(&record.value, "observedAt");
        const auto timeline = contents_.archive.files.find(OBXPackageLayout::collectionTimeline);
        const bool bounded = timeline != contents_.archive.files.end() && timeline->second.size() >= appendBound;
        // A bounded timeline may lack the latest marker, so neither a missing nor a different one
        // is reported then.
        if (!bounded && (!latest || *latest != *markedAt))
            add("stall-marker", OBXPackageLayout::stallSummary, std::nullopt, "$.markedAt",
                "The stall summary's marker is not the timeline's latest marker.");
    }

    void add(
        std::string check, std::string file, std::optional<std::int64_t> line, std::string path, std::string detail)
    {
        findings_.push_back({ std::move(check), std::move(file), line, std::move(path), std::move(detail) });
    }

    const PackageContents& contents_;
    const Json* manifest_;
    Findings findings_;
};

} // namespace

void RecordTypes::check(
    const std::string& name, const PackageFile& file, const Json& value, std::optional<std::int64_t> line)
{
    // The shape depends on the file's kind and on the value. Where there is none, the value is
    // left without type findings.
    const RecordShape* shape = OBXPackageFields::shapeOf(file.kind, value);
    if (!shape)
        return;
    const auto add = [&](std::string_view check, const std::string& path, std::string detail) {
        findings_.push_back({ std::string(check), name, line, path, std::move(detail) });
    };
    // Concerns whole documents: `parseLines` reports a line that is not an object and does not
    // pass it on to the visitor.
    if (!value.is_object()) {
        add("wrong-type", "$", "The document is not a JSON object.");
        return;
    }
    // Only the first callback yields findings. The second has nothing to do here and is left
    // empty.
    OBXPackageSchema::WalkEvents events {
        [&](std::string_view check, const KeyPath& path, std::string detail) {
            add(check, path.text(), std::move(detail));
        },
        [](const FieldRule&, const KeyPath&, const std::string&) {},
    };
    OBXPackageSchema::walk(value, *shape, KeyPath(), events);
}

Findings run(const PackageContents& contents, RecordTypes recordTypes)
{
    // `recordTypes` must have been the visitor's target while these same contents were parsed, as
    // events records may be gone by now. The result keeps the order of reading, types, then
    // consistency.
    Findings findings = contents.findings;
    findings.append(Checker(contents, recordTypes.take()).run());
    return findings;
}

} // namespace OBXPackageChecks
