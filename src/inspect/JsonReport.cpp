// obx-inspect's --json output: summary, stall verdict, checks and audit as JSON.
#include "inspect/JsonReport.hpp"

namespace OBXJsonReport {
namespace {

// Builds the report as one JSON tree, a helper for each section, which render joins and prints. A
// value the package did not supply becomes null instead of being left out, so a reader of many
// reports meets the same keys in each.
template <typename Value> Json optional(const std::optional<Value>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// Serves the checks and the audit alike, so both sections have the same shape.
Json findings(const Findings& list)
{
    // Starting from an explicit array makes an empty list print as [] and not as null.
    Json entries = Json::array();
    for (const auto& finding : list) {
        Json entry = { { "check", finding.check }, { "file", finding.file }, { "keyPath", finding.keyPath },
            { "detail", finding.detail } };
        entry["line"] = optional(finding.line);
        entries.push_back(std::move(entry));
    }
    // "counts" holds every finding; "findings" lists at most a fixed number of each check.
    return { { "passed", list.empty() }, { "total", list.total() }, { "counts", list.countsByCheck() },
        { "findings", std::move(entries) } };
}

Json summary(const PackageSummary& summary)
{
    Json copies = Json::array();
    for (const auto& copy : summary.productCopies)
        copies.push_back({ { "path", copy.path }, { "version", copy.version }, { "build", copy.build },
            { "verified", copy.verified }, { "checkedAt", copy.checkedAt } });
    // Stays null when the summary has no log coverage, which sets that case apart from counts that
    // are all zero.
    Json coverage = nullptr;
    if (const auto& counts = summary.logCoverage)
        coverage = { { "logs", counts->logs }, { "observed", counts->observed },
            { "noMatchingEvents", counts->noMatchingEvents }, { "unreadable", counts->unreadable },
            { "tailLimitReached", counts->tailLimitReached } };
    return {
        { "collectorVersion", optional(summary.collectorVersion) },
        { "collectorBuild", optional(summary.collectorBuild) },
        { "collectionID", optional(summary.collectionID) },
        { "startedAt", optional(summary.startedAt) },
        { "endedAt", optional(summary.endedAt) },
        { "timezone", optional(summary.timeZone) },
        { "utcOffsetSeconds", optional(summary.utcOffsetSeconds) },
        { "samples", optional(summary.samples) },
        { "markedStalls", summary.markedStalls },
        { "productCopies", std::move(copies) },
        { "operatingSystem", optional(summary.operatingSystem) },
        { "architecture", optional(summary.architecture) },
        { "unavailableSources", optional(summary.unavailableSources) },
        { "logCoverage", std::move(coverage) },
        { "promptsRequested", optional(summary.promptsRequested) },
        { "promptRecordCount", optional(summary.promptRecords) },
        { "promptStatus", optional(summary.promptStatus) },
    };
}

// Nests the open waits inside their marker. Markers and waits beyond those listed appear only as
// numbers, in unlistedMarkers and unlistedOpenWaits, so a reader who wants totals must add these
// to the array lengths.
Json verdict(const StallVerdict& verdict)
{
    Json markers = Json::array();
    for (const auto& marker : verdict.markers) {
        Json waits = Json::array();
        for (const auto& wait : marker.waits)
            waits.push_back({ { "kind", wait.kind }, { "session", wait.session }, { "request", wait.request },
                { "startedAt", wait.startedAt }, { "lastActivityAt", optional(wait.lastActivityAt) },
                { "quietSeconds", wait.quietSeconds }, { "quiet", OBXStallVerdict::quietText(wait.quietSeconds) } });
        markers.push_back({ { "markedAt", marker.utc }, { "localTime", optional(marker.local) },
            { "openWaits", std::move(waits) }, { "unlistedOpenWaits", marker.unlistedWaits } });
    }
    // Indexed by the numeric value of the agreement, so these names must keep the order of its
    // enumerators. A new enumerator needs a name here too, or the lookup would run past the end.
    constexpr const char* agreements[] = { "agrees", "disagrees", "absent" };
    return { { "markers", std::move(markers) }, { "unlistedMarkers", verdict.unlistedMarkers },
        { "lifecycleEvidence", verdict.lifecycleEvidence },
        { "lifecycleLimitReached", optional(verdict.lifecycleLimitReached) },
        { "stallSummary", agreements[static_cast<int>(verdict.agreement)] } };
}

} // namespace

std::string render(const Inspection& inspection)
{
    // The top-level "passed" covers checks and audit together: with no check findings and one
    // audit finding it is false, while "passed" inside "checks" is true.
    Json document = { { "package", inspection.packageName }, { "passed", inspection.passed() },
        { "stallVerdict", verdict(inspection.verdict) }, { "summary", summary(inspection.summary) },
        { "checks", findings(inspection.checks) } };
    // Null says that the audit was not run; an object whose total is 0 says that it ran and found
    // nothing.
    document["audit"] = inspection.audit ? findings(*inspection.audit) : Json(nullptr);
    return OBXJson::pretty(document) + "\n";
}

} // namespace OBXJsonReport
