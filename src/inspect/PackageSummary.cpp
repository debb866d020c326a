// Gathers the package summary from the manifest and the other documents, masking flagged values.
#include "inspect/PackageSummary.hpp"

#include "core/collection/PackageLayout.hpp"
#include "inspect/MaskedValue.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace OBXPackageSummary {
namespace {

// Gives nothing for a null object, a missing key or a value that is not a string, so callers can
// pass on a document that was not found without a check. A text that is present goes through
// OBXMaskedValue::shown before it reaches the summary.
std::optional<std::string> text(const Json* object, const char* key, const AuditAllowances& allowed)
{
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    return found != object->end() && found->is_string()
        ? std::optional(OBXMaskedValue::shown(found->get_ref<const std::string&>(), allowed))
        : std::nullopt;
}

std::optional<std::int64_t> integer(const Json* object, const char* key)
{
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    if (found == object->end() || !found->is_number_integer())
        return std::nullopt;
    // JSON integers may be stored unsigned, and one above INT64_MAX would turn negative in the
    // conversion. 9223372036854775808 therefore counts as absent, while 9223372036854775807 is
    // kept.
    return found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX
        ? std::nullopt
        : std::optional(found->get<std::int64_t>());
}

// Accepts a JSON Boolean only: 1 or "true" gives nothing, which is distinct from false.
std::optional<bool> flag(const Json* object, const char* key)
{
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    return found != object->end() && found->is_boolean() ? std::optional(found->get<bool>()) : std::nullopt;
}

// The pointer leads into the parsed document and is valid only as long as the package contents
// are. An empty array gives a pointer, not null, so callers can tell "none listed" from "not
// there".
const Json* array(const Json* object, const char* key)
{
    if (!object)
        return nullptr;
    const auto found = object->find(key);
    return found != object->end() && found->is_array() ? &*found : nullptr;
}

std::vector<PackageSummary::ProductCopy> productCopies(const Json* system, const AuditAllowances& allowed)
{
    std::vector<PackageSummary::ProductCopy> copies;
    // Every element gives one entry, even if its fields are missing or of the wrong type: texts
    // then become empty and `verified` becomes false, so a copy counts as verified only on an
    // explicit true.
    if (const Json* checks = array(system, "verifiedInstallationChecks"))
        for (const auto& check : *checks)
            copies.push_back({ text(&check, "path", allowed).value_or(""),
                text(&check, "version", allowed).value_or(""), text(&check, "build", allowed).value_or(""),
                flag(&check, "signatureAndNotarizationVerified").value_or(false),
                text(&check, "checkedAt", allowed).value_or("") });
    return copies;
}

std::optional<PackageSummary::Coverage> coverage(const Json* document, const AuditAllowances& allowed)
{
    const Json* logs = array(document, "logs");
    // Without a `logs` array there is no coverage to state; an empty array gives a Coverage whose
    // counts are all zero.
    if (!logs)
        return std::nullopt;
    PackageSummary::Coverage counts;
    for (const auto& log : *logs) {
        ++counts.logs;
        const auto status = text(&log, "status", allowed).value_or("");
        // Each log lands in exactly one of the three status counts, so they add up to `logs`. A
        // missing or unfamiliar status counts as unreadable.
        if (status == "observed")
            ++counts.observed;
        else if (status == "no_matching_events")
            ++counts.noMatchingEvents;
        else
            ++counts.unreadable;
        // Counted apart from the status: an observed log that reached the limit raises both
        // counts.
        if (flag(&log, "tailLimitReached").value_or(false))
            ++counts.tailLimitReached;
    }
    return counts;
}

} // namespace

PackageSummary summarize(const PackageContents& contents)
{
    const Json* manifest = contents.document(OBXPackageLayout::manifest);
    const Json* system = contents.document(OBXPackageLayout::systemDocument);
    // Held in a local for the whole function because the view taken from it is used up to the last
    // masked field.
    const auto allowances = OBXMaskedValue::allowances(contents);
    const AuditAllowances allowed = allowances.view();
    PackageSummary summary;
    summary.collectorVersion = text(manifest, "utilityVersion", allowed);
    summary.collectorBuild = text(manifest, "utilityBuild", allowed);
    summary.collectionID = text(manifest, "collectionID", allowed);
    summary.startedAt = text(manifest, "startedAt", allowed);
    summary.endedAt = text(manifest, "endedAt", allowed);
    summary.timeZone = text(manifest, "timezone", allowed);
    summary.utcOffsetSeconds = integer(manifest, "utcOffsetSeconds");
    summary.samples = integer(manifest, "samples");
    // The event name is only compared and never stored, so it is read with empty allowances. A
    // package without such records leaves the count at 0.
    for (const auto& record : contents.records(OBXPackageLayout::collectionTimeline))
        if (text(&record.value, "event", {}) == "user_marked_stop")
            ++summary.markedStalls;
    summary.productCopies = productCopies(system, allowed);
    summary.operatingSystem = text(system, "macOS", allowed);
    summary.architecture = text(system, "architecture", allowed);
    if (const Json* sources = array(manifest, "unavailableSources")) {
        // Created before the loop, so that a manifest with an empty list gives an empty vector
        // instead of an absent one. Entries that are not strings are passed over.
        summary.unavailableSources.emplace();
        for (const auto& source : *sources)
            if (source.is_string())
                summary.unavailableSources->push_back(
                    OBXMaskedValue::shown(source.get_ref<const std::string&>(), allowed));
    }
    summary.logCoverage = coverage(contents.document(OBXPackageLayout::logCoverage), allowed);
    summary.promptsRequested = flag(manifest, "collectPromptsConsent");
    summary.promptRecords = integer(manifest, "promptRecordCount");
    summary.promptStatus = text(manifest, "promptStatus", allowed);
    return summary;
}

// Works on the magnitude and adds the sign separately. For -12600 the magnitude is 12600: 12600 /
// 3600 is 3 and 12600 / 60 % 60 is 30, giving "UTC-03:30". Seconds beyond a whole minute are
// dropped, so 3659 gives "UTC+01:00".
std::string utcOffsetText(std::int64_t seconds)
{
    if (seconds == 0)
        return "UTC";
    // No zone lies a day or more from UTC; the bound keeps a hostile value from overflowing.
    const std::int64_t magnitude = std::min<std::int64_t>(seconds < -86'399 ? 86'399
            : seconds < 0                                                   ? -seconds
                                                                            : seconds,
        86'399);
    // The largest magnitude, 86399, gives 23 hours and 1439 % 60 = 59 minutes, so the longest text
    // is nine characters and fits with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "UTC%c%02lld:%02lld", seconds < 0 ? '-' : '+',
        static_cast<long long>(magnitude / 3600 % 1000), static_cast<long long>(magnitude / 60 % 60));
    return text;
}

} // namespace OBXPackageSummary
