// The session's metadata snapshot: the settings documents, the usage rows and the agent runtime.
#include "core/collection/session/Session.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/UsageReport.hpp"
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/support/SafeIO.hpp"

#include <array>

namespace {

struct SettingsSource {
    std::string_view path;
    const char* name;
};

constexpr std::array<SettingsSource, 3> settingsSources = { {
    { OBXProductFiles::currentSelection, OBXPackageLayout::selection },
    { OBXProductFiles::route, OBXPackageLayout::route },
    { OBXProductFiles::recordingSettings, OBXPackageLayout::recordingSettings },
} };

constexpr std::array<const char*, 3> runtimeKeys = { "engine", "engineVersion", "architecture" };

constexpr const char* usageLabel = "recent-session-metadata";

// No value covers both a file that cannot be read and bytes that do not parse as a JSON object. A
// file longer than `limit` is cut to its tail, so it will normally fail to parse.
std::optional<Json> readObject(const std::filesystem::path& home, std::string_view path, std::int64_t limit)
{
    const auto bytes = OBXSafeIO::readTail(home / path, home, limit);
    return bytes ? OBXJson::parseObject(*bytes) : std::nullopt;
}

} // namespace

void OBXSession::metadataSnapshot()
{
    // The two arrays are paired by index, so a new settings source needs a reuse state of its own.
    static_assert(std::tuple_size_v<decltype(settingsSources_)> == settingsSources.size());
    for (std::size_t index = 0; index < settingsSources.size(); ++index) {
        const SettingsSource& source = settingsSources[index];
        OBXReusableSource& reuse = settingsSources_[index];
        if (reuse.unchanged(home_ / source.path))
            continue;
        const auto settings = readObject(home_, source.path, OBXProductFiles::settingsReadLimit);
        if (!settings) {
            // Nothing is written here, so a copy from an earlier sample stays in the folder
            // although the source is now marked unavailable.
            markAvailable(source.name, false);
            continue;
        }
        Json reduced = OBXPrivacy::metadata(*settings);
        // Takes the unreduced settings too, since the identifiers to admit are looked up there and
        // added to the reduced copy.
        OBXPrivacy::admitIdentifiers(reduced, *settings, id_);
        writeDocument(reduced, source.name);
        markAvailable(source.name, true);
        reuse.written();
    }
    usageSnapshot();
    runtimeSnapshot();
}

// The rows of a report that is unchanged are kept from its last reading, as its cache keeps
// what they point to until the report is read again.
void OBXSession::usageSnapshot()
{
    static_assert(std::tuple_size_v<decltype(usageReports_)> == OBXProductFiles::sessionReports.size());
    std::array<bool, OBXProductFiles::sessionReports.size()> readable {};
    bool anyRead = false;
    for (std::size_t index = 0; index < OBXProductFiles::sessionReports.size(); ++index) {
        const std::string_view path = OBXProductFiles::sessionReports[index];
        UsageReportState& report = usageReports_[index];
        if (report.source.unchanged(home_ / path))
            continue;
        anyRead = true;
        // Cleared before the cache moves on, because the old pointers would not survive the end of
        // this run. A report that cannot be read therefore contributes no rows.
        report.rows = {};
        if (const auto bytes = OBXSafeIO::readTail(home_ / path, home_, OBXProductFiles::sessionReportReadLimit)) {
            OBXUsageReport::collect(*bytes, startedAt_, id_, report.cache, report.rows);
            readable[index] = true;
        }
        // The rows stay valid until this report's next run ends.
        report.cache.endRun();
    }
    // With both reports unchanged the file written earlier still holds, and so does the
    // availability mark.
    if (!anyRead)
        return;

    OBXUsageRows usage;
    // Takes in unchanged reports too, as the output is written whole and would otherwise lose
    // their rows. Rows follow the order of the reports, not their times.
    for (const UsageReportState& report : usageReports_) {
        usage.rows.insert(usage.rows.end(), report.rows.rows.begin(), report.rows.rows.end());
        usage.sessionIDs.insert(usage.sessionIDs.end(), report.rows.sessionIDs.begin(), report.rows.sessionIDs.end());
    }
    sessionIDs_.insert(usage.sessionIDs.begin(), usage.sessionIDs.end());
    // Tried only while no sample has yet found an identifier stamped after the start; once the set
    // holds one, the fallback is never used again.
    if (sessionIDs_.empty()) {
        if (auto fallback = OBXUsageReport::fallbackSessionID(usage))
            sessionIDs_.insert(std::move(*fallback));
    }
    markAvailable(usageLabel, !usage.rows.empty());
    write(OBXUsageReport::jsonLines(usage.rows), OBXPackageLayout::sessionMetadata);
    // Confirmed only after the shared file is written. If the write throws, the reports count as
    // changed and are read again; those that could not be read are left unconfirmed in any case.
    for (std::size_t index = 0; index < readable.size(); ++index) {
        if (readable[index])
            usageReports_[index].source.written();
    }
}

void OBXSession::runtimeSnapshot()
{
    if (runtimeSource_.unchanged(home_ / OBXProductFiles::agentRuntime))
        return;
    const auto runtime = readObject(home_, OBXProductFiles::agentRuntime, OBXProductFiles::agentRuntimeReadLimit);
    // Unlike the settings, a missing runtime file is not entered as unavailable.
    if (!runtime)
        return;
    Json described = Json::object();
    for (const char* key : runtimeKeys) {
        const auto value = runtime->find(key);
        if (value == runtime->end())
            continue;
        // A refused value leaves its key out, so the document may hold fewer keys than
        // runtimeKeys, or none.
        if (auto accepted = OBXPrivacy::admittedIdentifier(*value, id_))
            described[key] = std::move(*accepted);
    }
    writeDocument(described, OBXPackageLayout::agentRuntime);
    runtimeSource_.written();
}
