// Judges each stall marker against the timeline's waits and checks the package's own stall summary.
#include "inspect/StallVerdict.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/privacy/RecordVocabulary.hpp"
#include "core/support/TimeText.hpp"

#include <algorithm>
#include <set>

namespace OBXStallVerdict {
namespace {

// Compared by exact text with the package's list of unavailable sources. With another spelling
// here the search would find nothing, and missing evidence would count as present.
constexpr std::string_view lifecycleSource = "proxy-and-agent-logs";

// Shifts the instant by the offset and formats the result as if it were UTC, then keeps only the
// date (characters 0 to 9) and the time (11 to 18) and adds the offset. 23:30:00 on 1 January with
// an offset of 7200 seconds gives 01:30:00 on 2 January.
std::string localTime(OBXTime at, std::int64_t offsetSeconds)
{
    // No zone lies a day or more from UTC; a hostile offset is not shifted by.
    if (offsetSeconds <= -86'400 || offsetSeconds >= 86'400)
        return "unknown";
    const auto shifted = std::chrono::floor<std::chrono::seconds>(at) + std::chrono::seconds(offsetSeconds);
    const std::string text = OBXTimeText::iso8601(shifted);
    return text.substr(0, 10) + " " + text.substr(11, 8) + " " + OBXPackageSummary::utcOffsetText(offsetSeconds);
}

// True only when the package holds the lifecycle file and also states its unavailable sources
// without naming this one. An absent list counts as no evidence, because nothing then says that
// the logs were read.
bool hasLifecycleEvidence(const PackageContents& contents, const PackageSummary& summary)
{
    if (!contents.has(OBXPackageLayout::agentLifecycle) || !summary.unavailableSources)
        return false;
    const auto& unavailable = *summary.unavailableSources;
    return std::find(unavailable.begin(), unavailable.end(), lifecycleSource) == unavailable.end();
}

// The stall summary's open waits against the pairing's waits open at its marker.
StallVerdict::Agreement agreement(const PackageContents& contents, const TimelineModel& model)
{
    const Json* summary = contents.document(OBXPackageLayout::stallSummary);
    if (!summary)
        return StallVerdict::Agreement::noSummary;
    const auto markedAt = summary->find("markedAt");
    const auto listed = summary->find("openObservedWaits");
    const auto marker = markedAt != summary->end() && markedAt->is_string()
        ? OBXTimeline::parseTime(markedAt->get_ref<const std::string&>())
        : std::nullopt;
    // The summary exists but cannot be compared without a readable marker time and a list of
    // waits, so this is a disagreement and not a missing summary.
    if (!marker || listed == summary->end() || !listed->is_array())
        return StallVerdict::Agreement::disagrees;
    std::set<std::string> stated;
    // An entry that is no object, or lacks one of the texts, still adds a key built from empty
    // strings. It is not dropped, so it takes part in the comparison.
    for (const auto& wait : *listed) {
        const auto text = [&](const char* key) {
            const auto found = wait.is_object() ? wait.find(key) : wait.end();
            return wait.is_object() && found != wait.end() && found->is_string() ? found->get<std::string>()
                                                                                 : std::string();
        };
        stated.insert(OBXRecordVocabulary::waitKey(text("sessionID"), text("correlationID"), text("event")));
    }
    // Both sides are sets, so order and repeated entries make no difference. The stated keys start
    // from an event name and the paired ones from a kind, so both key functions must give the same
    // text for the same wait.
    std::set<std::string> paired;
    for (const auto& wait : model.waits)
        if (wait.openAt(*marker))
            paired.insert(OBXRecordVocabulary::waitKeyOfKind(wait.session, wait.correlation, wait.kind));
    return stated == paired ? StallVerdict::Agreement::agrees : StallVerdict::Agreement::disagrees;
}

// A hash's first digits; anything else in its place is package text and is not shown.
std::string hashPrefix(const std::string& hash)
{
    // Only 64 lower-case hexadecimal digits pass; a shorter text or one with upper-case digits is
    // replaced.
    const bool hashed = hash.size() == 64 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
    return hashed ? hash.substr(0, 12) : "(not a hash)";
}

std::string isoText(OBXTime at)
{
    return OBXTimeText::iso8601Milliseconds(at);
}

} // namespace

StallVerdict judge(const PackageContents& contents, const PackageSummary& summary)
{
    // One model serves both the agreement check and the lists below. The agreement looks at all
    // waits of the model, whatever the listing limits leave out.
    const TimelineModel model = OBXTimeline::build(contents);
    StallVerdict verdict;
    verdict.lifecycleEvidence = hasLifecycleEvidence(contents, summary);
    // The flag stays unset when the summary is absent or the value is no boolean, and
    // lifecycleLimitText then says "unknown".
    if (const Json* stall = contents.document(OBXPackageLayout::stallSummary))
        if (const auto limit = stall->find("lifecycleLimitReached"); limit != stall->end() && limit->is_boolean())
            verdict.lifecycleLimitReached = limit->get<bool>();
    verdict.agreement = agreement(contents, model);
    const std::size_t count = model.markers.size();
    // The last markers in the package's order are kept. 25 markers give a first index of 5, so 5
    // are counted as unlisted and 20 are judged. The comparison keeps the unsigned subtraction
    // from wrapping when there are fewer.
    const std::size_t first = count > listedMarkers ? count - listedMarkers : 0;
    verdict.unlistedMarkers = first;
    for (std::size_t index = first; index < count; ++index) {
        const auto& marker = model.markers[index];
        StallVerdict::Marker entry;
        entry.utc = isoText(marker.at);
        if (summary.utcOffsetSeconds)
            entry.local = localTime(marker.at, *summary.utcOffsetSeconds);
        for (const auto& wait : model.waits) {
            if (!wait.openAt(marker.at))
                continue;
            // Checked after openAt, so only waits open at this marker are counted as unlisted.
            if (entry.waits.size() >= listedWaitsPerMarker) {
                ++entry.unlistedWaits;
                continue;
            }
            const auto last = wait.lastActivityBefore(marker.at);
            // Never negative, since openAt requires the start, and lastActivityBefore the
            // activity, to be no later than the marker. A last activity at 10:03:10 and a marker
            // at 10:07:22 give 252 seconds.
            const auto quiet
                = std::chrono::duration_cast<std::chrono::seconds>(marker.at - last.value_or(wait.start)).count();
            // Filled by position, so the values must follow the order of the fields in OpenWait.
            entry.waits.push_back({ wait.kind, hashPrefix(wait.session), hashPrefix(wait.correlation),
                isoText(wait.start), last ? std::optional(isoText(*last)) : std::nullopt, quiet });
        }
        verdict.markers.push_back(std::move(entry));
    }
    return verdict;
}

std::string_view agreementText(StallVerdict::Agreement agreement)
{
    switch (agreement) {
    case StallVerdict::Agreement::agrees:
        return "agrees with obx-inspect's own pairing of the lifecycle";
    case StallVerdict::Agreement::disagrees:
        return "DISAGREES with obx-inspect's own pairing of the lifecycle";
    case StallVerdict::Agreement::noSummary:
        break;
    }
    return "absent";
}

std::string_view lifecycleLimitText(const std::optional<bool>& reached)
{
    if (!reached)
        return "unknown";
    return *reached ? "reached: older lifecycle events were dropped" : "not reached";
}

std::string quietText(std::int64_t seconds)
{
    // Minutes are the largest unit: 59 gives "59 s", 60 gives "1 min 0 s" and 3725 gives "62 min 5
    // s".
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

} // namespace OBXStallVerdict
