// The privacy audit: every file, line, key and string searched, and each field held to its kind of text.
#include "inspect/PrivacyAudit.hpp"

#include "core/collection/PackageLayout.hpp"
#include "inspect/AuditDetectors.hpp"
#include "inspect/MaskedValue.hpp"
#include "inspect/PackageSchema.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

namespace OBXPrivacyAudit {
namespace {

// Raw lines are searched in overlapping windows, so a huge line costs bounded memory and a
// secret that straddles a window's end is still whole in the next one.
constexpr std::size_t windowBytes = std::size_t(1) << 20;
// A text of up to this many bytes lies whole in at least one window. It must stay below
// windowBytes, or the step between windows would be zero or wrap and the loop in scanLine would
// not advance.
constexpr std::size_t windowOverlap = 4096;

// The sentence names the kind of text expected and never quotes what was found. Free and
// enumeration fields do not get here, since auditValue leaves them out; any other class without a
// case of its own is described as an identifier.
std::string_view describeField(TextClass kind)
{
    switch (kind) {
    case TextClass::hash:
        return "Free text stands where the collector writes only hashed identifiers.";
    case TextClass::timestamp:
    case TextClass::checkTime:
    case TextClass::logTime:
    case TextClass::elapsed:
        return "Free text stands where the collector writes only times.";
    case TextClass::endpoint:
        return "Free text stands where the collector writes only reduced URLs.";
    case TextClass::fileName:
        return "Free text stands where the collector writes only file names and source labels.";
    case TextClass::processName:
        return "Free text stands where the collector writes only executable names.";
    case TextClass::shortText:
        return "Long or multi-line text stands where the collector writes one short line.";
    default:
        return "Free text stands where the collector writes only identifiers.";
    }
}

// Holds the state of one audit: the findings so far and the texts already scanned. It keeps a
// reference to the contents, which must outlive it.
class Auditor {
public:
    explicit Auditor(const PackageContents& contents)
        : contents_(contents)
        , allowed_(OBXMaskedValue::allowances(contents))
    { }

    // Entry names come first, then the files in the order of the container. The findings are moved
    // out at the end, so an Auditor serves for one run.
    Findings run()
    {
        auditEntryNames();
        for (const auto& [name, file] : contents_.files)
            auditFile(name, file);
        return std::move(findings_);
    }

private:
    void auditEntryNames()
    {
        // All names are joined by line breaks and searched as one text. A finding gives "(entry
        // names)" as its place, because the name itself may be what was detected.
        std::string names = contents_.archive.folder;
        for (const auto& [name, ignored] : contents_.archive.files)
            names += "\n" + name;
        for (const auto& name : contents_.archive.refused)
            names += "\n" + name;
        for (const auto& detection : OBXAuditDetectors::scan(names, { {}, allowed_.collectionID }))
            add(detection.check, "(entry names)", std::nullopt, "", detection.detail);
        for (const auto& [place, bytes] : contents_.archive.hiddenBytes)
            for (const auto& detection : OBXAuditDetectors::scan(bytes, { {}, allowed_.collectionID }))
                add(detection.check, "(" + place + ")", std::nullopt, "", detection.detail);
        // Fails closed: what could not be read cannot be called clean.
        if (contents_.archive.files.empty())
            add("not-searched", "", std::nullopt, "", "The archive holds no file the audit could search.");
        for (const auto& place : contents_.archive.unsearched)
            add("not-searched", place, std::nullopt, "",
                "The entry's bytes could not be read, so the audit could not search them.");
    }

    // Audits decoded values before the raw lines they came from, so that a finding with a key path
    // takes precedence over one with only a line. A whole document is audited once, without a line
    // number; records are audited as their lines come up.
    void auditFile(const std::string& name, const PackageFile& file)
    {
        // The support contact is the collector's own address, in the manifest and the read-me.
        const AuditAllowances allowed { file.kind == FileKind::manifest || file.kind == FileKind::readMe
                ? std::string_view(allowed_.contact)
                : std::string_view(),
            allowed_.collectionID };
        // Checks already found in a unit's decoded strings are not repeated for its raw lines.
        std::set<std::string_view> documentChecks;
        if (file.document)
            auditValue(name, std::nullopt, *file.document, file.kind, allowed, documentChecks);
        // This iterator moves only when its record's line is reached, so the records must stand in
        // rising line order, one to a line. A line without a record gets the raw search alone.
        auto record = file.records.begin();
        const std::string& bytes = contents_.bytes(file);
        std::int64_t line = 0;
        std::size_t start = 0;
        while (start < bytes.size()) {
            // The last line may lack its line break: find then gives npos, which min cuts to the
            // size. For "a\nb" the ends are 1 and 3, and the next start, 4, stops the loop. Blank
            // lines are counted too, which keeps the numbers in step with the records.
            const auto end = std::min(bytes.find('\n', start), bytes.size());
            ++line;
            std::set<std::string_view> recordChecks;
            if (record != file.records.end() && record->line == line)
                auditValue(name, line, (record++)->value, file.kind, allowed, recordChecks);
            // The comparison is by the name of the check alone. In a file with a document the set
            // covers all its lines; in a file of records it covers only the current line.
            const auto& known = file.document ? documentChecks : recordChecks;
            for (const auto& detection : scanLine(std::string_view(bytes).substr(start, end - start), allowed))
                if (!known.contains(detection.check))
                    add(detection.check, name, line, "", detection.detail);
            start = end + 1;
        }
    }

    // Texts repeat: values across records (event names, classifications, a session's hashes) and
    // whole lines across files (a lifecycle record in its events file and in the lifecycle file),
    // so each distinct short text is scanned once for each allowance of the contact.
    std::vector<Detection> scanRemembered(std::string_view text, const AuditAllowances& allowed)
    {
        if (text.size() > maximumRememberedBytes)
            return OBXAuditDetectors::scan(text, allowed);
        // The result depends on the allowances as well as the text. The contact varies between
        // files, so there is one map without it and one with it; the collection ID is the same
        // throughout a run and needs no part in the key.
        auto& scanned = scannedTexts_[allowed.contact.empty() ? 0 : 1];
        std::string key(text);
        if (const auto found = scanned.find(key); found != scanned.end())
            return found->second;
        auto detections = OBXAuditDetectors::scan(text, allowed);
        // Once the budget is spent nothing is evicted: what is remembered stays, and new texts
        // that do not fit are scanned each time. The budget is shared by both maps and counts key
        // bytes only, so it covers 16384 texts of the longest remembered size, 1024 bytes.
        if (rememberedBytes_ + key.size() <= rememberedBudget) {
            rememberedBytes_ += key.size();
            scanned.emplace(std::move(key), detections);
        }
        return detections;
    }

    std::vector<Detection> scanLine(std::string_view text, const AuditAllowances& allowed)
    {
        if (text.size() <= windowBytes)
            return scanRemembered(text, allowed);
        std::vector<Detection> all;
        // Windows start at 0, 1044480, 2088960 and so on, and the last is cut at the end of the
        // text. A text inside an overlap is detected twice, so equal detections are kept once for
        // the line.
        for (std::size_t at = 0; at < text.size(); at += windowBytes - windowOverlap)
            for (const auto& detection : OBXAuditDetectors::scan(text.substr(at, windowBytes), allowed))
                if (std::find(all.begin(), all.end(), detection) == all.end())
                    all.push_back(detection);
        return all;
    }

    void auditValue(const std::string& name, std::optional<std::int64_t> line, const Json& value, FileKind kind,
        const AuditAllowances& allowed, std::set<std::string_view>& checks)
    {
        // The detectors see every string and every unfamiliar key, whether or not the record has a
        // known shape. Only the field check further down depends on the shape.
        walkStrings(value, KeyPath(), [&](const std::string& text, const KeyPath& path) {
            for (const auto& detection : scanRemembered(text, allowed)) {
                // The set keeps views after the detections are gone, so the name of a check must
                // be text that lasts, such as a string literal.
                checks.insert(detection.check);
                add(detection.check, name, line, path.text(), detection.detail);
            }
        });
        const RecordShape* shape = OBXPackageFields::shapeOf(kind, value);
        if (!shape || !value.is_object())
            return;
        // The audit does not report structure, but the handler must still be callable: walk calls
        // it without a test, and an empty std::function would throw.
        OBXPackageSchema::WalkEvents events {
            [](std::string_view, const KeyPath&, std::string) {},
            [&](const FieldRule& rule, const KeyPath& path, const std::string& text) {
                // Free text has no form to be held to, and a value outside an enumeration is a
                // structure matter that walk raises itself.
                if (rule.text != TextClass::free && rule.text != TextClass::enumeration
                    && !OBXPackageFields::fitsText(rule, text))
                    add("free-text", name, line, path.text(), describeField(rule.text));
            },
        };
        OBXPackageSchema::walk(value, *shape, KeyPath(), events);
    }

    // Every key and every string value, with its key path.
    template <typename Visit> static void walkStrings(const Json& value, const KeyPath& path, const Visit& visit)
    {
        if (value.is_string()) {
            visit(value.get_ref<const std::string&>(), path);
        } else if (value.is_array()) {
            for (std::size_t index = 0; index < value.size(); ++index)
                walkStrings(value[index], path.element(index), visit);
        } else if (value.is_object()) {
            std::size_t position = 0;
            for (const auto& [key, member] : value.items()) {
                // Kept in a named local because the paths of deeper values point back to it during
                // the recursion. The position goes up for every key, known or not, as in
                // OBXPackageSchema::walk.
                const KeyPath memberPath = path.memberAt(key, ++position);
                // Keys from the collector's vocabulary are not searched. Any other key is text
                // from the package and is searched like a value, under a path that gives its
                // position and not its text.
                if (!OBXPackageFields::isKnownKey(key))
                    visit(key, memberPath);
                walkStrings(member, memberPath, visit);
            }
        }
    }

    void add(std::string_view check, const std::string& file, std::optional<std::int64_t> line, std::string path,
        std::string_view detail)
    {
        findings_.push_back({ std::string(check), file, line, std::move(path), std::string(detail) });
    }

    static constexpr std::size_t maximumRememberedBytes = 1024;
    static constexpr std::size_t rememberedBudget = std::size_t(16) << 20;

    const PackageContents& contents_;
    OBXMaskedValue::PackageAllowances allowed_;
    std::array<std::unordered_map<std::string, std::vector<Detection>>, 2> scannedTexts_;
    std::size_t rememberedBytes_ = 0;
    Findings findings_;
};

} // namespace

// Each call uses a new Auditor, so no remembered text or finding passes from one package to the
// next.
Findings run(const PackageContents& contents)
{
    return Auditor(contents).run();
}

} // namespace OBXPrivacyAudit
