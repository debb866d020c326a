// The stall summary and obx-inspect's timeline pair lifecycle events into waits by one rule.
#include "core/collection/PackageLayout.hpp"
#include "core/collection/snapshots/StallSummary.hpp"
#include "core/support/TimeText.hpp"
#include "inspect/Timeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds the same lifecycle events to the stall summary and to the timeline and expects both to
// leave the same waits open at one marker time. Each helper reduces its result to a sorted list of
// start event names, so the two can be compared with one expected list. All events share this
// session and the correlation below, which leaves event names, times and order to decide the
// pairing.
const std::string session(64, 'a');
const std::string correlation(64, 'b');
// Later than every event in the cases, the last of which is at 03:04:02, so a wait is open at the
// marker exactly when nothing has closed it.
constexpr const char* marker = "2026-01-02T03:05:00.000Z";

// Only the name and the time vary between events; a case that needed two sessions or correlations
// would need more parameters here.
Json event(const std::string& name, const std::string& loggedTime)
{
    return Json { { "schemaVersion", 1 }, { "classification", "agent_lifecycle" }, { "event", name },
        { "loggedTime", loggedTime }, { "sessionID", session }, { "correlationID", correlation } };
}

// The start events of the waits open at the marker, as the stall summary lists them.
std::vector<std::string> openInStallSummary(const std::vector<Json>& events)
{
    const Json summary = OBXStallSummary::document(events, marker, false);
    std::vector<std::string> starts;
    for (const auto& wait : summary["openObservedWaits"])
        starts.push_back(wait["event"]);
    return starts;
}

// The same from obx-inspect's timeline of a package holding the events as its lifecycle file.
std::vector<std::string> openInTimeline(const std::vector<Json>& events)
{
    PackageContents contents;
    PackageFile& file = contents.files[OBXPackageLayout::agentLifecycle];
    // Records are numbered from 1, so the first event becomes record 1.
    for (std::size_t line = 0; line < events.size(); ++line)
        file.records.push_back({ static_cast<std::int64_t>(line + 1), events[line] });
    const TimelineModel model = OBXTimeline::build(contents);
    // The timeline compares parsed times, whereas the stall summary takes the marker as text. The
    // parse result is dereferenced unchecked, so the marker must keep its fraction and format.
    const OBXTime at = *OBXTimeText::parseInternetDateTimeWithFraction(marker);
    std::vector<std::string> starts;
    // The model's waits are filtered by the marker time, so that only those still open are
    // compared.
    for (const auto& wait : model.waits)
        if (wait.openAt(at))
            starts.push_back(wait.startEvent);
    std::sort(starts.begin(), starts.end());
    return starts;
}

TEST(WaitPairing, TheStallSummaryAndTheTimelineLeaveTheSameWaitsOpen)
{
    // The expected names in `open` must be in sorted order, because both helpers sort theirs
    // before the comparison.
    struct Case {
        const char* name;
        std::vector<Json> events;
        std::vector<std::string> open;
    };
    const std::string t1 = "2026-01-02T03:04:01.000Z";
    const std::string t2 = "2026-01-02T03:04:02.000Z";
    // For example, tool_started at t1 followed by stream_completed at t2 leaves tool_started open,
    // since the end belongs to another kind. Two approval_requested events leave one open wait,
    // not two, so the expected list holds the name once.
    const std::vector<Case> cases = {
        { "an end closes its start", { event("stream_started", t1), event("stream_completed", t2) }, {} },
        { "any listed end closes a wait of its kind, whatever its start",
            { event("stream_started", t1), event("stream_upstream_error", t2) }, {} },
        // The lifecycle file orders equal times by text, which puts this end before its start.
        { "a start and its end in one millisecond", { event("stream_completed", t1), event("stream_started", t1) },
            {} },
        { "a name outside the vocabulary ends nothing",
            { event("stream_started", t1), event("stream_renamed_in_a_later_version", t2) }, { "stream_started" } },
        { "activity leaves a wait open", { event("tool_started", t1), event("stream_activity", t2) },
            { "tool_started" } },
        { "an end of another kind leaves a wait open", { event("tool_started", t1), event("stream_completed", t2) },
            { "tool_started" } },
        { "a second start replaces the first", { event("approval_requested", t1), event("approval_requested", t2) },
            { "approval_requested" } },
        { "an answered approval", { event("approval_requested", t1), event("approval_resolved", t2) }, {} },
    };
    // Both results are checked against the expected list rather than against each other, so a
    // failure shows which side departs from the rule.
    for (const auto& [name, events, open] : cases) {
        EXPECT_EQ(openInStallSummary(events), open) << name;
        EXPECT_EQ(openInTimeline(events), open) << name;
    }
}

} // namespace
