// Tests of the stall summary: the waits still open at the marker, the last activity and the pairing keys.
#include "core/collection/snapshots/StallSummary.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string sessionA(64, 'a');
// The first correlation sorts before the second, which the test of the list's order relies on.
const std::string correlationA(64, '1');
const std::string correlationB(64, '2');
// The event times in these tests have this same width and zone, so their text order is also their
// time order.
constexpr const char* marker = "2026-01-02T03:04:05.000Z";

// Carries more keys than pairing needs, such as the port, so that comparing a wait with its start
// shows the whole event is kept.
Json event(const std::string& name, const std::string& loggedTime, const std::string& correlationID = correlationA)
{
    return Json { { "schemaVersion", 1 }, { "classification", "agent_lifecycle" }, { "event", name },
        { "loggedTime", loggedTime }, { "sessionID", sessionA }, { "correlationID", correlationID }, { "port", 8080 } };
}

Json waits(const std::vector<Json>& events, bool limitReached = false)
{
    return OBXStallSummary::document(events, marker, limitReached)["openObservedWaits"];
}

std::vector<std::string> openEvents(const std::vector<Json>& events)
{
    std::vector<std::string> names;
    for (const auto& wait : waits(events))
        names.push_back(wait["event"]);
    return names;
}

} // namespace

TEST(StallSummary, DocumentHoldsTheMarkerTheCountAndTheFixedInterpretation)
{
    const Json empty = OBXStallSummary::document({}, marker, false);
    // Compares the whole document, so a missing or an additional key fails too.
    EXPECT_EQ(empty,
        (Json { { "markedAt", marker }, { "structuredAgentEventCount", 0 }, { "lifecycleLimitReached", false },
            { "openObservedWaits", Json::array() },
            { "interpretation",
                "Open means a start was seen without a matching end in the retained events. See log coverage "
                "before drawing conclusions." } }));

    // Every event counts, also those after the marker or without the keys needed for pairing.
    Json noCorrelation = event("stream_started", "2026-01-02T03:04:01.000Z");
    noCorrelation.erase("correlationID");
    // Three events count, but one wait is open: the second event has no correlation and the third
    // starts 55 seconds after the marker.
    const Json limited = OBXStallSummary::document({ event("stream_started", "2026-01-02T03:04:00.000Z"), noCorrelation,
                                                       event("tool_started", "2026-01-02T03:05:00.000Z") },
        marker, true);
    EXPECT_EQ(limited["structuredAgentEventCount"], 3);
    EXPECT_EQ(limited["lifecycleLimitReached"], true);
    ASSERT_EQ(limited["openObservedWaits"].size(), 1u);
    // Without any activity the wait is the start event itself, with no key added.
    EXPECT_EQ(limited["openObservedWaits"][0], event("stream_started", "2026-01-02T03:04:00.000Z"));
    EXPECT_EQ(limited["interpretation"], empty["interpretation"]);
}

TEST(StallSummary, AWaitIsOpenWhenItsEndCameAfterTheMarker)
{
    struct Case {
        const char* description;
        std::vector<Json> events;
        std::vector<std::string> open;
    };
    // The marker itself is inclusive for both sides: an end at 05.000 closes the wait and one at
    // 05.001 comes too late, while a start at 05.000 is open and one at 06.000 is not. An end
    // closes only a start that is not later than itself. In the case with equal times the end is
    // listed first and still closes the start, so list order must not decide such a tie.
    const std::vector<Case> cases = {
        { "completed after the marker",
            { event("stream_started", "2026-01-02T03:04:00.000Z"),
                event("stream_completed", "2026-01-02T03:04:05.001Z") },
            { "stream_started" } },
        { "completed before the marker",
            { event("stream_started", "2026-01-02T03:04:00.000Z"),
                event("stream_completed", "2026-01-02T03:04:04.999Z") },
            {} },
        { "completed at the marker",
            { event("stream_started", "2026-01-02T03:04:00.000Z"), event("stream_timeout", marker) }, {} },
        { "started at the marker", { event("stream_started", marker) }, { "stream_started" } },
        { "started after the marker", { event("stream_started", "2026-01-02T03:04:06.000Z") }, {} },
        { "approval answered",
            { event("approval_requested", "2026-01-02T03:04:00.000Z"),
                event("approval_resolved", "2026-01-02T03:04:01.000Z") },
            {} },
        { "approval unanswered", { event("approval_requested", "2026-01-02T03:04:00.000Z") },
            { "approval_requested" } },
        { "an end closes whatever start its key holds",
            { event("tool_started", "2026-01-02T03:04:00.000Z"), event("tool_finished", "2026-01-02T03:04:01.000Z") },
            {} },
        { "an end without a start",
            { event("stream_completed", "2026-01-02T03:04:00.000Z"),
                event("stream_started", "2026-01-02T03:04:01.000Z") },
            { "stream_started" } },
        { "a start and its end at the same time",
            { event("stream_completed", "2026-01-02T03:04:00.000Z"),
                event("stream_started", "2026-01-02T03:04:00.000Z") },
            {} },
        { "an unknown name does nothing",
            { event("stream_started", "2026-01-02T03:04:00.000Z"), event("tool_paused", "2026-01-02T03:04:01.000Z") },
            { "stream_started" } },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(openEvents(testCase.events), testCase.open) << testCase.description;
}

TEST(StallSummary, LastActivityBeforeTheMarkerIsReported)
{
    // The activity at 03.000 is the last one up to the marker at 05.000; the one at 09.000 must
    // not replace it.
    const Json open = waits({ event("stream_started", "2026-01-02T03:04:00.000Z"),
        event("stream_first_activity", "2026-01-02T03:04:01.000Z"),
        event("stream_activity", "2026-01-02T03:04:02.000Z"), event("stream_headers", "2026-01-02T03:04:01.500Z"),
        event("stream_activity", "2026-01-02T03:04:03.000Z"), event("stream_activity", "2026-01-02T03:04:09.000Z") });
    ASSERT_EQ(open.size(), 1u);
    Json expected = event("stream_started", "2026-01-02T03:04:00.000Z");
    // The one key that activity adds to the start event.
    expected["lastActivityAt"] = "2026-01-02T03:04:03.000Z";
    EXPECT_EQ(open[0], expected);
}

TEST(StallSummary, ActivityWithoutAStartAddsNothing)
{
    EXPECT_TRUE(waits({ event("stream_activity", "2026-01-02T03:04:01.000Z") }).empty());
    // The activity comes a second before the start, so it must not be credited to the wait that
    // opens later.
    const Json open = waits(
        { event("stream_activity", "2026-01-02T03:04:01.000Z"), event("stream_started", "2026-01-02T03:04:02.000Z") });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_FALSE(open[0].contains("lastActivityAt"));
}

TEST(StallSummary, ASecondStartReplacesTheFirstAndItsActivity)
{
    Json second = event("stream_started", "2026-01-02T03:04:02.000Z");
    // An additional key, so that the comparison below shows the second event is kept whole and not
    // merged into the first.
    second["engine"] = "cli";
    const Json open = waits({ event("stream_started", "2026-01-02T03:04:00.000Z"),
        event("stream_activity", "2026-01-02T03:04:01.000Z"), second });
    ASSERT_EQ(open.size(), 1u);
    // Equality also proves that lastActivityAt is absent: the activity at 01.000 belonged to the
    // replaced start.
    EXPECT_EQ(open[0], second);
}

TEST(StallSummary, KindsSeparateWaitsOfOneRequestAndKeysOrderTheList)
{
    // The tool's end removes only the tool's wait; the stream and the approval of the same
    // correlation stay open. The approval started at 01.000 yet is listed before the stream of
    // 00.500, so the order comes from the keys and not from the times.
    const Json open = waits({ event("tool_started", "2026-01-02T03:04:00.000Z"),
        event("stream_started", "2026-01-02T03:04:00.500Z"), event("approval_requested", "2026-01-02T03:04:01.000Z"),
        event("stream_started", "2026-01-02T03:04:01.500Z", correlationB),
        event("tool_finished", "2026-01-02T03:04:02.000Z") });
    // Keys: session, correlation, kind; "approval" < "stream" under the first correlation.
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[0]["event"], "approval_requested");
    EXPECT_EQ(open[1]["event"], "stream_started");
    EXPECT_EQ(open[1]["correlationID"], correlationA);
    EXPECT_EQ(open[2]["correlationID"], correlationB);
}

TEST(StallSummary, EventsWithoutThePairingKeysAreSkipped)
{
    for (const char* key : { "loggedTime", "event", "sessionID", "correlationID" }) {
        Json start = event("stream_started", "2026-01-02T03:04:00.000Z");
        // A number in place of the text: the key is there but has the wrong type, and the start
        // opens nothing.
        start[key] = 7;
        EXPECT_TRUE(waits({ start }).empty()) << key;

        Json end = event("stream_completed", "2026-01-02T03:04:01.000Z");
        // Here the key is absent from the end instead. Such an end cannot be paired, so the valid
        // start must stay open.
        end.erase(key);
        EXPECT_EQ(waits({ event("stream_started", "2026-01-02T03:04:00.000Z"), end }).size(), 1u) << key;
    }
}
