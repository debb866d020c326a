#include "inspect/PackageSummary.hpp"

#include "core/collection/session/PackageLayout.hpp"
#include "inspect/MaskedValue.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace OBXPackageSummary {
namespace {

std::optional<std::string> text(const Json* object, const char* key)
{
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    return found != object->end() && found->is_string()
        ? std::optional(OBXMaskedValue::shown(found->get_ref<const std::string&>()))
        : std::nullopt;
}

std::optional<std::int64_t> integer(const Json* object, const char* key)
{
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    if (found == object->end() || !found->is_number_integer())
        return std::nullopt;
    return found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX
        ? std::nullopt
        : std::optional(found->get<std::int64_t>());
}

std::optional<bool> flag(const Json* object, const char* key)
{
    if (!object)
        return std::nullopt;
    const auto found = object->find(key);
    return found != object->end() && found->is_boolean() ? std::optional(found->get<bool>()) : std::nullopt;
}

const Json* array(const Json* object, const char* key)
{
    if (!object)
        return nullptr;
    const auto found = object->find(key);
    return found != object->end() && found->is_array() ? &*found : nullptr;
}

std::vector<PackageSummary::ProductCopy> productCopies(const Json* system)
{
    std::vector<PackageSummary::ProductCopy> copies;
    if (const Json* checks = array(system, "verifiedInstallationChecks"))
        for (const auto& check : *checks)
            copies.push_back({ text(&check, "path").value_or(""), text(&check, "version").value_or(""),
                text(&check, "build").value_or(""), flag(&check, "signatureAndNotarizationVerified").value_or(false),
                text(&check, "checkedAt").value_or("") });
    return copies;
}

std::optional<PackageSummary::Coverage> coverage(const Json* document)
{
    const Json* logs = array(document, "logs");
    if (!logs)
        return std::nullopt;
    PackageSummary::Coverage counts;
    for (const auto& log : *logs) {
        ++counts.logs;
        const auto status = text(&log, "status").value_or("");
        if (status == "observed")
            ++counts.observed;
        else if (status == "no_matching_events")
            ++counts.noMatchingEvents;
        else
            ++counts.unreadable;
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
    PackageSummary summary;
    summary.collectorVersion = text(manifest, "utilityVersion");
    summary.collectorBuild = text(manifest, "utilityBuild");
    summary.collectionID = text(manifest, "collectionID");
    summary.startedAt = text(manifest, "startedAt");
    summary.endedAt = text(manifest, "endedAt");
    summary.timeZone = text(manifest, "timezone");
    summary.utcOffsetSeconds = integer(manifest, "utcOffsetSeconds");
    summary.samples = integer(manifest, "samples");
    for (const auto& record : contents.records(OBXPackageLayout::collectionTimeline))
        if (text(&record.value, "event") == "user_marked_stop")
            ++summary.markedStalls;
    summary.productCopies = productCopies(system);
    summary.operatingSystem = text(system, "macOS");
    summary.architecture = text(system, "architecture");
    if (const Json* sources = array(manifest, "unavailableSources")) {
        summary.unavailableSources.emplace();
        for (const auto& source : *sources)
            if (source.is_string())
                summary.unavailableSources->push_back(OBXMaskedValue::shown(source.get_ref<const std::string&>()));
    }
    summary.logCoverage = coverage(contents.document(OBXPackageLayout::logCoverage));
    summary.promptsRequested = flag(manifest, "collectPromptsConsent");
    summary.promptRecords = integer(manifest, "promptRecordCount");
    summary.promptStatus = text(manifest, "promptStatus");
    return summary;
}

std::string utcOffsetText(std::int64_t seconds)
{
    if (seconds == 0)
        return "UTC";
    // No zone lies a day or more from UTC; the bound keeps a hostile value from overflowing.
    const std::int64_t magnitude = std::min<std::int64_t>(seconds < -86'399 ? 86'399
            : seconds < 0                                                   ? -seconds
                                                                            : seconds,
        86'399);
    char text[32];
    std::snprintf(text, sizeof text, "UTC%c%02lld:%02lld", seconds < 0 ? '-' : '+',
        static_cast<long long>(magnitude / 3600 % 1000), static_cast<long long>(magnitude / 60 % 60));
    return text;
}

} // namespace OBXPackageSummary
