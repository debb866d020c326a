// Tests of reading a log into lines and events: the tail, the record cache, coverage and retention.
#include "core/collection/readers/LogEvents.hpp"
#include "core/collection/readers/TextLines.hpp"
#include "core/collection/snapshots/LifecycleRetention.hpp"

#include "ProductHomeFixture.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

// Copies the line views into strings, so that they compare with a plain list and print readably on
// failure.
std::vector<std::string> texts(const OBXLogLines& lines)
{
    return { lines.lines.begin(), lines.lines.end() };
}

// Numbers from 1 and ends the last line with a line feed as well, so the number of line feeds
// equals `count`.
std::string numbered(std::size_t count)
{
    std::string text;
    for (std::size_t line = 1; line <= count; ++line)
        text += "line " + std::to_string(line) + "\n";
    return text;
}

// The default correlation ID makes records differ by event and time alone. A test that needs many
// distinct records under one event and time passes an ID of its own for each.
Json lifecycleRecord(std::string event, std::string loggedTime, std::string correlationID = "c")
{
    return Json { { "schemaVersion", 1 }, { "classification", "agent_lifecycle" }, { "event", std::move(event) },
        { "loggedTime", std::move(loggedTime) }, { "sessionID", "s" }, { "correlationID", std::move(correlationID) } };
}

const std::string structuredLine = OBXFixtures::lifecycleLine("stream_started", "6F1C2A4B-9D3E-4F5A-8B7C-1D2E3F4A5B6C",
    "0123456789abcdef0123456789abcdef", "2026-01-02T03:04:05.678Z");

// Records with their compact texts, alive as long as the views handed to the merge.
struct Compacted {
    explicit Compacted(std::vector<Json> given)
        : records(std::move(given))
    {
        for (const auto& record : this->records)
            texts.push_back(OBXJson::compact(record));
        // The views are taken in a second loop, once `texts` has stopped growing. A `push_back`
        // that reallocates moves the strings, and a short string carries its characters with it,
        // which would leave an earlier view dangling.
        for (std::size_t index = 0; index < texts.size(); ++index)
            views.push_back({ texts[index] });
    }
    std::vector<Json> records;
    std::vector<std::string> texts;
    std::vector<OBXCompactRecord> views;
};

// A log read once, with a cache of its own, and the records of its events file. A `fileSize` of 0
// stands for the size of the tail: the whole file.
struct Read {
    Read(const std::string& tail, OBXLogReading reading, const OBXUUID& captureID, std::uintmax_t fileSize = 0)
        : readout(OBXLogEvents::read(tail, fileSize ? fileSize : tail.size(), reading, captureID, cache,
            [](std::size_t) -> std::optional<std::string> { throw std::logic_error("a first read has no previous"); }))
    {
        for (const auto line : OBXTextLines::split(readout.eventsFile))
            records.push_back(Json::parse(line));
    }
    OBXLogRecordCache cache;
    OBXLogReadout readout;
    std::vector<Json> records;
};

} // namespace

// A last line without a line feed still counts, and a line feed takes just one carriage return
// with it: "a\r\r\nb" gives "a\r" and "b".
TEST(LogLines, SplitsAtLineFeedsAndDropsEmptyLines)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        { "", {} },
        { "\n\n\n", {} },
        { "one", { "one" } },
        { "one\n\ntwo\n", { "one", "two" } },
        { "\none\ntwo", { "one", "two" } },
        // A carriage return and line feed end a line like a line feed alone.
        { "one\r\ntwo\r\n\r\nthree", { "one", "two", "three" } },
        // A carriage return elsewhere stays in the line.
        { "one\rtwo\nthree\r", { "one\rtwo", "three\r" } },
        { "a\r\r\nb", { "a\r", "b" } },
    };
    for (const auto& testCase : cases) {
        const auto lines = OBXLogEvents::lastLines(testCase.text);
        EXPECT_EQ(texts(lines), testCase.lines) << testCase.text;
        EXPECT_FALSE(lines.cut);
    }
}

TEST(LogLines, KeepsTheLastLinesAndSaysWhenMoreWereFound)
{
    // The lines are views into the text, which must outlive them.
    const std::string exactText = numbered(2'500);
    const auto exact = OBXLogEvents::lastLines(exactText);
    EXPECT_EQ(exact.lines.size(), 2'500u);
    EXPECT_FALSE(exact.cut);

    const std::string longText = numbered(3'000) + "\n\n";
    const auto cut = OBXLogEvents::lastLines(longText);
    ASSERT_EQ(cut.lines.size(), 2'500u);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.lines.front(), "line 501");
    EXPECT_EQ(cut.lines.back(), "line 3000");
}

TEST(LogReadout, LifecycleFirstOffersEachLineToTheLifecycleExtractionFirst)
{
    const OBXUUID captureID = OBXUUID::random();
    const std::string tail = structuredLine + "\nnothing to see\nupstream request failed status=502\n";

    const auto lifecycle = Read(tail, OBXLogReading::lifecycleFirst, captureID);
    ASSERT_EQ(lifecycle.records.size(), 2u);
    EXPECT_EQ(lifecycle.readout.coverage.eventCount, 2u);
    EXPECT_EQ(lifecycle.records[0]["classification"], "agent_lifecycle");
    EXPECT_EQ(lifecycle.records[0]["event"], "stream_started");
    EXPECT_EQ(lifecycle.records[1]["classification"], "keyword_summary");
    EXPECT_EQ(lifecycle.records[1]["event"], "failed");
    EXPECT_FALSE(lifecycle.readout.coverage.tailLimitReached);
    // The structured record is handed on for retention with its compact text.
    const auto structured = lifecycle.readout.lifecycle();
    ASSERT_EQ(structured.size(), 1u);
    EXPECT_EQ(structured[0].text, OBXJson::compact(lifecycle.records[0]));
    EXPECT_EQ(lifecycle.readout.eventsFile, OBXTextLines::jsonLines(lifecycle.records));

    // A keyword-only log sees the same structured line as text: "stream" in the event name.
    const auto keywords = Read(tail, OBXLogReading::keywordSummaryOnly, captureID);
    ASSERT_EQ(keywords.records.size(), 2u);
    EXPECT_EQ(keywords.records[0]["classification"], "keyword_summary");
    EXPECT_EQ(keywords.records[0]["event"], "stream");
    EXPECT_EQ(keywords.records[1]["event"], "failed");
    EXPECT_TRUE(keywords.readout.lifecycleSpans.empty());
}

TEST(LogReadout, ALogWithoutRecordsGivesASingleLineFeed)
{
    const auto readout = Read("nothing\nto see\n", OBXLogReading::lifecycleFirst, OBXUUID::random()).readout;
    EXPECT_EQ(readout.eventsFile, "\n");
    EXPECT_EQ(readout.coverage.eventCount, 0u);
}

TEST(LogReadout, EngineLinesBecomeEngineRecordsOnlyInLifecycleLogs)
{
    const std::string tail
        = "INFO timestamp=2026-01-02T03:04:05Z service=session message=stream session.id=ses_abcdefghijkl\n";
    const auto lifecycle = Read(tail, OBXLogReading::lifecycleFirst, OBXUUID::random());
    ASSERT_EQ(lifecycle.records.size(), 1u);
    EXPECT_EQ(lifecycle.records[0]["classification"], "engine_log");
    EXPECT_TRUE(lifecycle.readout.lifecycleSpans.empty());
}

TEST(LogReadout, InvalidUtf8IsReplacedNotRejected)
{
    // Two bytes that never occur in UTF-8 and a lead byte without its continuation. The words
    // around them are still matched, and "12s" is read as a number of seconds.
    const auto read
        = Read("\xff\xfe request \xc3 timed out after 12s\n", OBXLogReading::keywordSummaryOnly, OBXUUID::random());
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0]["event"], "timed out");
    EXPECT_EQ(read.records[0]["elapsedSeconds"], 12.0);
}

TEST(LogReadout, TailLimitReachedWhenABoundCutTheLog)
{
    const OBXUUID id = OBXUUID::random();
    const auto cut = [&](const std::string& tail, std::uintmax_t fileSize) {
        return Read(tail, OBXLogReading::keywordSummaryOnly, id, fileSize).readout.coverage.tailLimitReached;
    };
    const std::string small = "stream started\n";
    EXPECT_FALSE(cut(small, small.size()));
    EXPECT_TRUE(cut(std::string(256'000, 'a'), 256'000));
    EXPECT_FALSE(cut(std::string(255'999, 'a'), 255'999));
    // The reader dropped a partial first line: the tail is shorter than the limit, the file was not.
    EXPECT_TRUE(cut(small, 300'000));
    EXPECT_TRUE(cut(numbered(2'501), 2'501 * 8));
}

TEST(LogRecordCache, FiltersOnlyTheLinesNewToAMovingTail)
{
    OBXLogRecordCache cache;
    std::map<std::string, int> calls;
    const auto filter = [&](std::string_view line) -> std::optional<Json> {
        ++calls[std::string(line)];
        if (line.starts_with("quiet"))
            return std::nullopt;
        return Json { { "classification", line.starts_with("structured") ? "agent_lifecycle" : "keyword_summary" },
            { "line", line } };
    };
    // The records text of the last run, as its caller wrote it.
    std::string kept;
    // Reads `text` as a tail and checks the records against filtering every line afresh. The text
    // is gone once the run ends: the cache keeps no line, and no record.
    const auto read = [&](std::string text, OBXLogReading reading) {
        const auto lines = OBXLogEvents::lastLines(text).lines;
        std::string expected;
        std::vector<std::string> lifecycle;
        for (const auto line : lines) {
            if (line.starts_with("quiet"))
                continue;
            const std::string record = OBXJson::compact(
                Json { { "classification", line.starts_with("structured") ? "agent_lifecycle" : "keyword_summary" },
                    { "line", line } });
            expected += record + "\n";
            if (line.starts_with("structured"))
                lifecycle.push_back(record);
        }
        calls.clear();
        const auto records = cache.records(lines, reading, filter, [&](std::size_t size) -> std::optional<std::string> {
            EXPECT_GT(size, 0u);
            return kept;
        });
        EXPECT_EQ(records.text, expected) << text;
        std::vector<std::string> structured;
        for (const auto span : records.lifecycle)
            structured.emplace_back(records.record(span));
        EXPECT_EQ(structured, lifecycle) << text;
        kept = records.text;
        return calls;
    };
    using Calls = std::map<std::string, int>;
    const auto reading = OBXLogReading::lifecycleFirst;
    const auto line = [](const std::string& name) { return name + " " + std::string(30, '-'); };
    const std::string start = line("cut") + "\n" + line("structured 1") + "\n";
    const std::string middle = line("quiet 1") + "\n" + line("summary 1") + "\n" + line("partial");
    EXPECT_EQ(read(start + middle, reading),
        (Calls { { line("cut"), 1 }, { line("structured 1"), 1 }, { line("quiet 1"), 1 }, { line("summary 1"), 1 },
            { line("partial"), 1 } }));
    // The tail moved on: its start fell away, a line was finished and another appended.
    const std::string moved = start.substr(10) + middle + " end\r\n" + line("structured 2") + "\n";
    EXPECT_EQ(read(moved, reading),
        (Calls { { start.substr(10, line("cut").size() - 10), 1 }, { line("partial") + " end", 1 },
            { line("structured 2"), 1 } }));
    EXPECT_EQ(read(moved, reading), Calls {});
    // The kept text changed in place, or was cut: no record is taken from it, and only a line that
    // gave none needs no filtering again.
    const Calls everyMovedLine { { start.substr(10, line("cut").size() - 10), 1 }, { line("structured 1"), 1 },
        { line("summary 1"), 1 }, { line("partial") + " end", 1 }, { line("structured 2"), 1 } };
    kept[kept.size() / 2] ^= 1;
    EXPECT_EQ(read(moved, reading), everyMovedLine);
    kept.pop_back();
    EXPECT_EQ(read(moved, reading), everyMovedLine);
    // A log written anew with the same lines in another order, or read another way: the records
    // are those of the lines as they now stand.
    const std::string rewritten = line("summary 1") + "\n" + line("quiet 1") + "\n";
    read(rewritten, reading);
    EXPECT_EQ(read(rewritten, OBXLogReading::keywordSummaryOnly),
        (Calls { { line("quiet 1"), 1 }, { line("summary 1"), 1 } }));
    // A log of one repeated line, grown by more of it: only the line cut by the tail's start is new.
    std::string repeated;
    for (int count = 0; count < 100; ++count)
        repeated += line("summary same") + "\n";
    read(repeated, reading);
    EXPECT_EQ(read(repeated.substr(100) + line("summary same") + "\n", reading),
        (Calls { { line("summary same").substr(12), 1 } }));
    EXPECT_EQ(read("", reading), Calls {});
}

TEST(LogCoverageEntry, DescribesReadAndUnreadLogs)
{
    OBXLogCoverage coverage;
    EXPECT_EQ(OBXLogEvents::coverageEntry("toolchain-events.jsonl", coverage),
        (Json { { "source", "toolchain-events.jsonl" }, { "status", "no_matching_events" }, { "eventCount", 0 },
            { "tailLimitReached", false } }));
    coverage.eventCount = 1;
    coverage.tailLimitReached = true;
    EXPECT_EQ(OBXLogEvents::coverageEntry("source-2-events.jsonl", coverage),
        (Json { { "source", "source-2-events.jsonl" }, { "status", "observed" }, { "eventCount", 1 },
            { "tailLimitReached", true } }));
    EXPECT_EQ(OBXLogEvents::unavailableEntry("gui-stream-events.jsonl"),
        (Json { { "source", "gui-stream-events.jsonl" }, { "status", "unavailable" } }));
}

TEST(LifecycleRetention, CollapsesRecordsSeenAgain)
{
    OBXRetainedLifecycle retained;
    bool limitReached = false;
    const std::vector<Json> run = { lifecycleRecord("stream_started", "2026-01-02T03:04:05.000Z"),
        lifecycleRecord("stream_completed", "2026-01-02T03:04:06.000Z") };
    // Each `Compacted` lives until the end of its own statement. The second call brings new texts
    // at new addresses, so the records must be matched by content, and the retained set cannot
    // lean on the views.
    OBXLifecycleRetention::merge(retained, limitReached, Compacted(run).views);
    OBXLifecycleRetention::merge(retained, limitReached, Compacted(run).views);
    EXPECT_EQ(retained.size(), 2u);
    EXPECT_FALSE(limitReached);
}

TEST(LifecycleRetention, StopsAtTheBoundAndSaysSoForGood)
{
    OBXRetainedLifecycle retained;
    bool limitReached = false;
    std::vector<Json> run;
    // The index serves as correlation ID and keeps the records distinct; with equal ones the set
    // would collapse to a single record and never reach the bound. Filling it exactly does not set
    // the flag.
    for (std::size_t index = 0; index < OBXLifecycleRetention::maximumRecords; ++index)
        run.push_back(lifecycleRecord("stream_activity", "2026-01-02T03:04:05.000Z", std::to_string(index)));
    OBXLifecycleRetention::merge(retained, limitReached, Compacted(run).views);
    EXPECT_EQ(retained.size(), 6'000u);
    EXPECT_FALSE(limitReached);

    // A record already retained changes nothing; a new one is dropped and sets the flag.
    OBXLifecycleRetention::merge(retained, limitReached, Compacted(std::vector<Json> { run.front() }).views);
    EXPECT_FALSE(limitReached);
    OBXLifecycleRetention::merge(
        retained, limitReached, Compacted(std::vector<Json> { lifecycleRecord("stream_started", "later") }).views);
    EXPECT_EQ(retained.size(), 6'000u);
    EXPECT_TRUE(limitReached);
    EXPECT_EQ(OBXLifecycleRetention::timeline(retained).events().size(), 6'000u);
}

TEST(LifecycleRetention, TimelineIsInLoggedTimeOrder)
{
    OBXRetainedLifecycle retained;
    bool limitReached = false;
    // A record without a logged time is not dropped; it sorts before those that have one.
    Json withoutTime = lifecycleRecord("stream_started", "");
    withoutTime.erase("loggedTime");
    OBXLifecycleRetention::merge(retained, limitReached,
        Compacted(std::vector<Json> { lifecycleRecord("stream_completed", "2026-01-02T03:04:06.000Z"),
                      lifecycleRecord("stream_started", "2026-01-02T03:04:05.000Z"), withoutTime,
                      lifecycleRecord("stream_activity", "2026-01-02T03:04:05.500Z") })
            .views);

    const auto timeline = OBXLifecycleRetention::timeline(retained);
    const auto events = timeline.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_FALSE(events[0].contains("loggedTime"));
    EXPECT_EQ(events[1]["event"], "stream_started");
    EXPECT_EQ(events[2]["event"], "stream_activity");
    EXPECT_EQ(events[3]["event"], "stream_completed");
    EXPECT_EQ(timeline.jsonLines(), OBXTextLines::jsonLines(events));
    // An empty timeline gives an empty text, unlike an events file without records, which holds
    // one line feed.
    EXPECT_TRUE(OBXLifecycleRetention::timeline({}).empty());
    EXPECT_TRUE(OBXLifecycleRetention::timeline({}).jsonLines().empty());
}
