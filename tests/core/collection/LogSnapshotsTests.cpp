// Tests of the log snapshots over a product home: which logs are read, their limits, reuse and retention.
#include "ProductHomeFixture.hpp"
#include "ProductPaths.hpp"
#include "SnapshotSessionFixture.hpp"

#include "core/support/Error.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* productSession = "6F1C2A4B-9D3E-4F5A-8B7C-1D2E3F4A5B6C";

// Pads the number to 32 lowercase hex digits, so correlation(10) is 31 zeros followed by "a". The
// buffer has one more place for the terminating null.
std::string correlation(std::size_t number)
{
    char text[33];
    std::snprintf(text, sizeof text, "%032zx", number);
    return text;
}

// Maps a second count to a fixed day with three decimals, 24 characters in all: timestamp(10) is
// "2026-01-02T00:00:10.010Z" and timestamp(3661) is "2026-01-02T01:01:01.661Z". The hour wraps at
// 86,400, so later counts no longer sort after earlier ones.
std::string timestamp(std::size_t second)
{
    char text[40];
    std::snprintf(text, sizeof text, "2026-01-02T%02zu:%02zu:%02zu.%03zuZ", second / 3600 % 24, second / 60 % 60,
        second % 60, second % 1000);
    return text;
}

std::string lifecycleLine(const std::string& event, std::size_t request, std::size_t second)
{
    // The qualified name is needed because the wrapper hides the fixture function of the same
    // name. Equal event, request and second give the same arguments, which the test of records
    // retained once depends on.
    return OBXFixtures::lifecycleLine(event, productSession, correlation(request), timestamp(second));
}

} // namespace

// Shared ground for the tests of log reading. A test lays out logs under the temporary home, calls
// refresh() and then compares the coverage document, the events files and the source count. An
// events file is named after the log's zero-based place in the list of logs, except for the four
// logs with fixed names, so adding or removing a log shifts the numbers that follow.
class LogSnapshots : public SnapshotSessionTest {
protected:
    // Points the session at a directory inside the test home before the first run, so that
    // proxyLog() and toolchainLog() are the files it looks for.
    LogSnapshots() { session().setSystemTemporaryLogs(temporaryLogs()); }

    fs::path temporaryLogs() const { return home() / "tmp"; }
    fs::path proxyLog() const { return temporaryLogs() / "corvantide_builtin_proxy.log"; }
    fs::path toolchainLog() const { return temporaryLogs() / "corvantide_toolchain.log"; }

    // Runs the log snapshots alone, through the one operation that runs nothing else.
    void refresh(const fs::path& serverLog) { session().addServerLog(serverLog); }

    // Reads the document anew on each call, so the result belongs to the latest run that got as
    // far as writing it.
    Json coverage() const { return document("log-coverage.json")["logs"]; }

    // Returns the first entry with that name, or JSON null when there is none, so a comparison
    // with an expected status then fails.
    Json entry(const std::string& source) const
    {
        for (const auto& log : coverage())
            if (log["source"] == source)
                return log;
        return nullptr;
    }

    std::vector<std::string> coverageSources() const
    {
        std::vector<std::string> sources;
        for (const auto& log : coverage())
            sources.push_back(log["source"]);
        return sources;
    }

    // Counts the logs that could be read in the latest run. Empty logs and logs without events
    // count too, missing ones do not.
    std::int64_t sources() const { return session_->progress().sources; }
};

TEST_F(LogSnapshots, WithoutAnyLogEverythingIsUnavailable)
{
    // The missing file still takes a place in the list: after the proxy, toolchain, GUI and CLI
    // logs it is at index 4, hence "source-4-events.jsonl".
    refresh(home() / "missing.log");

    const Json logs = coverage();
    ASSERT_EQ(logs.size(), 5u);
    // Compares whole objects, so an unavailable log must not carry an event count or a tail flag
    // either.
    for (const auto& log : logs)
        EXPECT_EQ(log, (Json { { "source", log["source"] }, { "status", "unavailable" } }));
    EXPECT_EQ(coverageSources(),
        (std::vector<std::string> { "builtin-proxy-events.jsonl", "toolchain-events.jsonl", "gui-stream-events.jsonl",
            "cli-stream-events.jsonl", "source-4-events.jsonl" }));
    for (const auto& entry : fs::directory_iterator(session().root()))
        EXPECT_FALSE(entry.path().filename().string().ends_with("-events.jsonl")) << entry.path();
    EXPECT_FALSE(fs::exists(output("agent-lifecycle.jsonl")));
    EXPECT_EQ(sources(), 0);
    EXPECT_TRUE(isUnavailable("proxy-and-agent-logs"));
    EXPECT_EQ(fileMode(output("log-coverage.json")), 0600u);
    const std::string observedAt = document("log-coverage.json")["observedAt"];
    // Twenty characters is a UTC time in whole seconds, such as "2026-01-02T03:04:05Z".
    EXPECT_EQ(observedAt.size(), 20u);
    EXPECT_EQ(observedAt.back(), 'Z');

    writeFile(proxyLog(), "listening on 127.0.0.1:8080\n");
    refresh(home() / "missing.log");
    EXPECT_EQ(sources(), 1);
    EXPECT_FALSE(isUnavailable("proxy-and-agent-logs"));
    // Adding the same path a second time registers it again, which takes the list from five
    // entries to six.
    EXPECT_EQ(coverage().size(), 6u);
    EXPECT_EQ(entry("builtin-proxy-events.jsonl")["status"], "observed");
    EXPECT_EQ(jsonLines("builtin-proxy-events.jsonl"),
        (std::vector<Json> { { { "classification", "keyword_summary" }, { "event", "listen" } } }));
}

namespace {

// Tells whether a file was replaced between two runs, as a replacement brings a new inode. Returns
// 0 when the file cannot be examined.
ino_t inodeOf(const fs::path& file)
{
    struct stat info { };
    return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// A log whose stamp is unchanged is not read again, so its events file is not written again; a
// change of content under the same size and modification time still shows in the change time.
TEST_F(LogSnapshots, AnUnchangedLogIsReusedAndAnyChangeIsReadAgain)
{
    const fs::path missing = home() / "missing.log";
    writeFile(proxyLog(), "listening on 127.0.0.1:8080\n");
    // A stamp is trusted once the file's times are more than a second old.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    refresh(missing);
    const ino_t firstWrite = inodeOf(output("builtin-proxy-events.jsonl"));
    refresh(missing);
    EXPECT_EQ(inodeOf(output("builtin-proxy-events.jsonl")), firstWrite);
    EXPECT_EQ(entry("builtin-proxy-events.jsonl")["status"], "observed");
    EXPECT_EQ(sources(), 1);

    struct stat before { };
    ASSERT_EQ(stat(proxyLog().c_str(), &before), 0);
    // Opening for both input and output does not truncate, so the file keeps its inode. Both texts
    // are 28 bytes long, so its size stays the same as well.
    std::ofstream(proxyLog(), std::ios::in | std::ios::out) << "plain words, nothing to see\n";
    // Puts the old modification time back. The change time cannot be set this way and moves on
    // with the call, so it is the one part left to give the edit away.
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(utimensat(AT_FDCWD, proxyLog().c_str(), times, 0), 0);
    // These two checks guard the setup: with another inode or size, the log would be read again
    // for a reason this test is not about.
    ASSERT_EQ(inodeOf(proxyLog()), before.st_ino);
    ASSERT_EQ(fs::file_size(proxyLog()), static_cast<std::uintmax_t>(before.st_size));
    // Without this wait the log would be read again merely because its times are recent, and the
    // change time would not be put to the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    refresh(missing);
    EXPECT_EQ(entry("builtin-proxy-events.jsonl")["status"], "no_matching_events");
    // An events file without records holds a single newline and is not zero bytes long.
    EXPECT_EQ(readFile(output("builtin-proxy-events.jsonl")), "\n");

    // The earlier result must not be reused once the log itself is gone.
    fs::remove(proxyLog());
    refresh(missing);
    EXPECT_EQ(entry("builtin-proxy-events.jsonl")["status"], "unavailable");
    EXPECT_EQ(sources(), 0);
}

// An empty log differs from a missing one: it gets an events file, a count of 0 and a place in the
// source count.
TEST_F(LogSnapshots, AReadableEmptyLogHasNoMatchingEvents)
{
    writeFile(home() / "empty.log", "");
    refresh(home() / "empty.log");
    EXPECT_EQ(readFile(output("source-4-events.jsonl")), "\n");
    EXPECT_EQ(entry("source-4-events.jsonl"),
        (Json { { "source", "source-4-events.jsonl" }, { "status", "no_matching_events" }, { "eventCount", 0 },
            { "tailLimitReached", false } }));
    EXPECT_EQ(sources(), 1);
    EXPECT_EQ(fileMode(output("source-4-events.jsonl")), 0600u);
    EXPECT_TRUE(session().included().contains("source-4-events.jsonl"));
}

TEST_F(LogSnapshots, UnusableLogsAreSkippedOrReadAsTheyAre)
{
    // Half of it still holds the keyword, so the invalid UTF-8 case keeps one record.
    const std::string content = "request failed 2026-01-02T03:04:05Z upstream status=502\n";
    for (const auto kind : allBrokenFiles) {
        SCOPED_TRACE(describe(kind));
        TemporaryDirectory outside;
        // Clears what the previous kind left behind. The events file has to go too, because a run
        // does not delete it when its log is unavailable, and the existence check below would then
        // see the old one.
        fs::remove_all(temporaryLogs());
        fs::remove_all(home() / "server");
        fs::remove(output("toolchain-events.jsonl"));
        makeBroken(kind, toolchainLog(), outside.path(), content);
        makeBroken(kind, home() / "server" / "added.log", outside.path(), content);
        // Returning at all matters here as well: a plain blocking open of a FIFO without a writer
        // would hang the run.
        EXPECT_NO_THROW(refresh(home() / "server" / "added.log"));

        // These kinds give no content to read. The remaining kinds are read, and those not listed
        // as holding the keyword yield an events file without records.
        const bool unreadable = kind == BrokenFile::missing || kind == BrokenFile::directory || kind == BrokenFile::fifo
            || kind == BrokenFile::linkOutOfHome;
        const bool withKeyword
            = kind == BrokenFile::invalidUtf8 || kind == BrokenFile::wrongShape || kind == BrokenFile::truncated;
        const Json toolchain = entry("toolchain-events.jsonl");
        EXPECT_EQ(toolchain["status"], unreadable ? "unavailable" : withKeyword ? "observed" : "no_matching_events");
        EXPECT_EQ(fs::exists(output("toolchain-events.jsonl")), !unreadable);
        if (!unreadable) {
            // The line has several telling words, such as "request" and "failed", but one line
            // gives at most one keyword record.
            EXPECT_EQ(toolchain["eventCount"], withKeyword ? 1 : 0);
        }
        // Each run adds the log again until four are registered; all entries report alike.
        for (const auto& log : coverage()) {
            if (log["source"].get<std::string>().starts_with("source-")) {
                EXPECT_EQ(log["status"] == "unavailable", unreadable) << log;
            }
        }
    }
}

// Covers two ways out of the home: a link that is itself the log, and a linked directory with an
// ordinary log inside.
TEST_F(LogSnapshots, AnEngineLogLinkLeavingTheHomeIsUnavailable)
{
    TemporaryDirectory outside;
    writeFile(outside.path() / "engine.log", "stream started\n");
    writeFile(outside.path() / "logs" / "corvantide-lifecycle.log", "stream started\n");
    fs::create_directories(home() / ProductPaths::dataLogs);
    fs::create_symlink(outside.path() / "engine.log", home() / ProductPaths::dataLogs / "engine.log");
    fs::create_directories(home() / ProductPaths::stateLogs);
    // Creating the directory first provides its parents. The last component is then removed to
    // make room for the link.
    fs::remove(home() / ProductPaths::stateLogs);
    fs::create_directory_symlink(outside.path() / "logs", home() / ProductPaths::stateLogs);
    refresh(home() / "missing.log");
    // Both logs stay in the list with their places and are reported as unavailable, not left out.
    EXPECT_EQ(entry("source-2-events.jsonl")["status"], "unavailable");
    EXPECT_EQ(entry("source-3-events.jsonl")["status"], "unavailable");
    EXPECT_EQ(sources(), 0);
}

TEST_F(LogSnapshots, EngineDirectoriesContributeTheLifecycleLogsAndTheLastFourLogs)
{
    // Seven ordinary logs compete for four places, next to the lifecycle log. The text file is not
    // taken as a log.
    for (const char* name :
        { "a.log", "b.log", "c.log", "d.log", "e.log", "f.log", "g.log", "notes.txt", "corvantide-lifecycle.log" })
        writeFile(home() / ProductPaths::dataLogs / name, std::string(name) + " started\n");
    writeFile(home() / ProductPaths::sharedLogs / "corvantide-lifecycle.log.previous", "");
    refresh(home() / "missing.log");

    // Indexes 2 to 6 are the lifecycle log and four others from the data directory, and 7 is the
    // shared one. The streams occupy 8 and 9 without showing their number, so the added log
    // becomes 10. Engine logs that do not exist get no entry, unlike the four fixed names.
    EXPECT_EQ(coverageSources(),
        (std::vector<std::string> { "builtin-proxy-events.jsonl", "toolchain-events.jsonl", "source-2-events.jsonl",
            "source-3-events.jsonl", "source-4-events.jsonl", "source-5-events.jsonl", "source-6-events.jsonl",
            "source-7-events.jsonl", "gui-stream-events.jsonl", "cli-stream-events.jsonl", "source-10-events.jsonl" }));
    EXPECT_EQ(sources(), 6);
    // Which file each events file came from shows in nothing but its position, so check the order
    // through the file contents: every one gave one "start" record.
    for (const char* name : { "source-2-events.jsonl", "source-3-events.jsonl", "source-6-events.jsonl" })
        EXPECT_EQ(
            jsonLines(name), (std::vector<Json> { { { "classification", "keyword_summary" }, { "event", "start" } } }));
    // The shared log is the only empty one, so a lone newline at index 7 shows that its directory
    // comes after the data directory.
    EXPECT_EQ(readFile(output("source-7-events.jsonl")), "\n");
}

TEST_F(LogSnapshots, OnlyTheFirstEighteenLogsAreRead)
{
    // Each directory offers two lifecycle logs and four of its five numbered ones, 18 in all. With
    // the proxy and toolchain logs in front, the streams fall at 20 and 21 and the added log at
    // 22, all beyond the limit.
    for (const char* directory : { ProductPaths::dataLogs, ProductPaths::stateLogs, ProductPaths::sharedLogs })
        for (const char* name : { "corvantide-lifecycle.log", "corvantide-lifecycle.log.previous", "1.log", "2.log",
                 "3.log", "4.log", "5.log" })
            writeFile(home() / directory / name, "");
    writeFile(home() / ".corvantide/diagnostics/stream-gui.jsonl", "");
    writeFile(home() / "server.log", "");
    refresh(home() / "server.log");

    const auto names = coverageSources();
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names.back(), "source-17-events.jsonl");
    // The 18 places include the proxy and toolchain logs, which do not exist here, so 16 are read.
    EXPECT_EQ(sources(), 16);
    EXPECT_FALSE(fs::exists(output("gui-stream-events.jsonl")));
    EXPECT_FALSE(fs::exists(output("source-22-events.jsonl")));
}

TEST_F(LogSnapshots, ALongLogIsCutToItsLastLines)
{
    std::string text;
    for (int line = 1; line <= 3'000; ++line)
        text += "request " + std::to_string(line) + " status=" + std::to_string(line) + "\n";
    writeFile(home() / "long.log", text);
    refresh(home() / "long.log");

    const auto records = jsonLines("source-4-events.jsonl");
    ASSERT_EQ(records.size(), 2'500u);
    EXPECT_EQ(records.front()["status"], 501.0);
    EXPECT_EQ(records.back()["status"], 3000.0);
    EXPECT_EQ(entry("source-4-events.jsonl")["eventCount"], 2'500);
    EXPECT_EQ(entry("source-4-events.jsonl")["tailLimitReached"], true);
}

TEST_F(LogSnapshots, ALogLongerThanTheByteLimitIsReadFromItsTail)
{
    // The opening line would give a record if it were read. It lies some 300,000 bytes before the
    // end, and the filler in between has no keyword.
    std::string text = "stream started first\n";
    while (text.size() < 300'000)
        text += std::string(90, 'x') + "\n";
    text += "upstream request failed\n";
    writeFile(proxyLog(), text);
    refresh(home() / "missing.log");
    // The last line also contains "request", but "failed" takes precedence over it.
    EXPECT_EQ(jsonLines("builtin-proxy-events.jsonl"),
        (std::vector<Json> { { { "classification", "keyword_summary" }, { "event", "failed" } } }));
    EXPECT_EQ(entry("builtin-proxy-events.jsonl")["tailLimitReached"], true);
}

TEST_F(LogSnapshots, CarriageReturnLineFeedEndsALine)
{
    // Four lines, one of them empty, of which two hold a keyword. The empty line adds no record.
    writeFile(home() / "windows.log", "request one\r\n\r\nrequest two\r\nnothing\r\n");
    refresh(home() / "windows.log");
    EXPECT_EQ(entry("source-4-events.jsonl")["eventCount"], 2);
}

TEST_F(LogSnapshots, LifecycleRecordsAreRetainedOnceAcrossRuns)
{
    // The completion is written before the start on purpose, to tell file order from time order.
    // The four lines cover a lifecycle record in both positions, an engine log line and a plain
    // line that only gives a keyword.
    writeFile(home() / ProductPaths::dataLogs / "corvantide-lifecycle.log",
        lifecycleLine("stream_completed", 1, 20) + "\n" + lifecycleLine("stream_started", 1, 10) + "\n"
            + "INFO timestamp=2026-01-02T00:00:30Z message=asking permission=bash\n" + "engine stream error code=5\n");
    writeFile(home() / ".corvantide/diagnostics/stream-gui.jsonl", lifecycleLine("stream_started", 1, 10) + "\n");
    refresh(home() / "missing.log");
    refresh(home() / "missing.log");

    // The events file keeps the order of the log, so the completion is still first here.
    const auto events = jsonLines("source-2-events.jsonl");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["classification"], "agent_lifecycle");
    EXPECT_EQ(events[2]["classification"], "engine_log");
    EXPECT_EQ(events[3], (Json { { "classification", "keyword_summary" }, { "event", "error" } }));
    EXPECT_EQ(entry("gui-stream-events.jsonl")["eventCount"], 1);

    // The same start in two logs and two runs is one record; the file is in time order.
    const auto lifecycle = jsonLines("agent-lifecycle.jsonl");
    ASSERT_EQ(lifecycle.size(), 2u);
    EXPECT_EQ(lifecycle[0]["event"], "stream_started");
    EXPECT_EQ(lifecycle[1]["event"], "stream_completed");
    EXPECT_EQ(lifecycle[0]["loggedTime"], timestamp(10));
    // The session id put in has 36 characters and the one retained has 64, so the raw id is not
    // what gets stored.
    EXPECT_EQ(lifecycle[0]["sessionID"].get<std::string>().size(), 64u);
}

// Lifecycle lines become lifecycle records only in engine and stream logs. In the proxy log and an
// added log they are searched for keywords: "stream_started" yields "stream" with its time,
// "tool_finished" yields nothing, and no lifecycle file appears.
TEST_F(LogSnapshots, StructuredLinesInKeywordLogsAreOnlySummarised)
{
    writeFile(proxyLog(), lifecycleLine("stream_started", 1, 10) + "\n");
    writeFile(home() / "server.log", lifecycleLine("tool_finished", 1, 10) + "\n");
    refresh(home() / "server.log");
    EXPECT_EQ(jsonLines("builtin-proxy-events.jsonl"),
        (std::vector<Json> {
            { { "classification", "keyword_summary" }, { "event", "stream" }, { "loggedTime", timestamp(10) } } }));
    EXPECT_EQ(readFile(output("source-4-events.jsonl")), "\n");
    EXPECT_FALSE(fs::exists(output("agent-lifecycle.jsonl")));
}

TEST_F(LogSnapshots, AnEventsFileFromAnEarlierRunStaysWhenItsLogGoes)
{
    writeFile(proxyLog(), "stream started\n");
    refresh(home() / "missing.log");
    fs::remove(proxyLog());
    refresh(home() / "missing.log");
    EXPECT_EQ(entry("builtin-proxy-events.jsonl")["status"], "unavailable");
    EXPECT_TRUE(fs::exists(output("builtin-proxy-events.jsonl")));
    // The old events file does not count as a source: availability reflects only what the latest
    // run could read.
    EXPECT_TRUE(isUnavailable("proxy-and-agent-logs"));
}

// Each run writes the events file afresh from the present content, in line order. Records of
// earlier runs are not kept here, unlike those in the lifecycle file.
TEST_F(LogSnapshots, EveryRunFollowsTheLogAsItChanges)
{
    writeFile(proxyLog(), "request one\nstream two\n");
    refresh(home() / "missing.log");
    writeFile(proxyLog(), "stream two\nrequest one\nnothing\nlisten three\n");
    refresh(home() / "missing.log");
    EXPECT_EQ(jsonLines("builtin-proxy-events.jsonl"),
        (std::vector<Json> { { { "classification", "keyword_summary" }, { "event", "stream" } },
            { { "classification", "keyword_summary" }, { "event", "request" } },
            { { "classification", "keyword_summary" }, { "event", "listen" } } }));
    writeFile(proxyLog(), "nothing\n");
    refresh(home() / "missing.log");
    EXPECT_EQ(readFile(output("builtin-proxy-events.jsonl")), "\n");
}

TEST_F(LogSnapshots, AFailedWriteStopsTheRun)
{
    writeFile(proxyLog(), "stream started\n");
    writeFile(toolchainLog(), "stream started\n");
    // A directory in the place of the events file makes writing it fail. The proxy log comes first
    // in the list, so its file is already there when the run stops, while the coverage document is
    // not reached.
    fs::create_directories(output("toolchain-events.jsonl"));
    EXPECT_THROW(refresh(home() / "missing.log"), OBXError);
    EXPECT_TRUE(fs::exists(output("builtin-proxy-events.jsonl")));
    EXPECT_FALSE(fs::exists(output("log-coverage.json")));
    // Both logs were read before the failure and are counted, even though the second has no events
    // file.
    EXPECT_EQ(sources(), 2);
    EXPECT_FALSE(isUnavailable("proxy-and-agent-logs"));
}

TEST_F(LogSnapshots, AStallMarkerBringsTheStallSummary)
{
    // Request 1 starts and shows activity but never completes, so it stays open, with second 11 as
    // its last activity. Request 2 starts a tool and finishes it, so it is not an open wait.
    writeFile(home() / ProductPaths::dataLogs / "corvantide-lifecycle.log",
        lifecycleLine("stream_started", 1, 10) + "\n" + lifecycleLine("stream_activity", 1, 11) + "\n"
            + lifecycleLine("tool_started", 2, 12) + "\n" + lifecycleLine("tool_finished", 2, 13) + "\n");
    refresh(home() / "missing.log");
    // Reading the lifecycle records is not enough: the summary needs a marker.
    EXPECT_FALSE(fs::exists(output("stall-summary.json")));

    session().markStop();
    const Json summary = document("stall-summary.json");
    EXPECT_EQ(summary["structuredAgentEventCount"], 4);
    EXPECT_EQ(summary["lifecycleLimitReached"], false);
    ASSERT_EQ(summary["openObservedWaits"].size(), 1u);
    EXPECT_EQ(summary["openObservedWaits"][0]["event"], "stream_started");
    EXPECT_EQ(summary["openObservedWaits"][0]["lastActivityAt"], timestamp(11));
    const std::string markedAt = summary["markedAt"];
    // Twenty-four characters is a UTC time with milliseconds, finer than the whole seconds of the
    // coverage document.
    EXPECT_EQ(markedAt.size(), 24u);

    // Every later run rewrites it against the same marker.
    fs::remove(output("stall-summary.json"));
    refresh(home() / "missing.log");
    EXPECT_EQ(document("stall-summary.json")["markedAt"], markedAt);
}

TEST_F(LogSnapshots, RetentionStopsAtSixThousandRecords)
{
    // Five logs of 1,300 distinct structured lines each: 6,500 records, more than are retained.
    std::size_t request = 0;
    // The request number runs on across the files, so each line has its own correlation and time.
    // If it began again at 0, repeated lines would merge and the limit would not be reached. The
    // highest, 6,499, is still well below the point where timestamp() wraps.
    for (const char* name : { "corvantide-lifecycle.log", "corvantide-lifecycle.log.previous", "1.log", "2.log" }) {
        std::string text;
        for (int line = 0; line < 1'300; ++line, ++request)
            text += lifecycleLine("stream_started", request, request) + "\n";
        writeFile(home() / ProductPaths::dataLogs / name, text);
    }
    std::string gui;
    for (int line = 0; line < 1'300; ++line, ++request)
        gui += lifecycleLine("stream_started", request, request) + "\n";
    writeFile(home() / ".corvantide/diagnostics/stream-gui.jsonl", gui);

    // No refresh comes before this: marking a stop reads the logs itself and then writes the
    // summary.
    session().markStop();
    EXPECT_EQ(jsonLines("agent-lifecycle.jsonl").size(), 6'000u);
    const Json summary = document("stall-summary.json");
    EXPECT_EQ(summary["lifecycleLimitReached"], true);
    EXPECT_EQ(summary["structuredAgentEventCount"], 6'000);
}

// Checks the large fixture home first and then runs a session over it, so that a fixture which no
// longer reaches the limits is noticed here.
TEST(ProductHomeFixture, LaysOutEveryLogAtItsLimits)
{
    TemporaryDirectory base;
    const auto product = OBXFixtures::buildFullLimitsProductHome(base.path(), OBXTimeText::now());
    // Counts newline characters, so a last line without one would not be included.
    const auto lineCount = [](const fs::path& file) {
        const std::string text = readFile(file);
        return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_EQ(fs::file_size(product.home / "Library/Application Support/Corvantide/session-report.jsonl"), 2'000'000u);
    EXPECT_EQ(fs::file_size(product.home / ".config/corvantide/session-report.jsonl"), 2'000'000u);
    EXPECT_EQ(fs::file_size(product.home / ".config/corvantide/agent-launches.ndjson"), 256'000u);
    std::vector<fs::path> logs = { product.systemTemporaryLogs / "corvantide_builtin_proxy.log",
        product.systemTemporaryLogs / "corvantide_toolchain.log" };
    for (const char* directory : { ProductPaths::dataLogs, ProductPaths::stateLogs, ProductPaths::sharedLogs })
        for (const auto& entry : fs::directory_iterator(product.home / directory))
            logs.push_back(entry.path());
    logs.insert(logs.end(), product.serverLogs.begin(), product.serverLogs.end());
    // Two system logs, twelve over the three engine directories and four added logs. The two
    // streams are checked separately below.
    ASSERT_EQ(logs.size(), 2u + 12u + 4u);
    for (const auto& log : logs) {
        EXPECT_EQ(fs::file_size(log), 256'000u) << log;
        EXPECT_EQ(lineCount(log), 2'500) << log;
    }
    for (const char* stream : { "stream-gui.jsonl", "stream-cli.jsonl" })
        EXPECT_EQ(fs::file_size(product.home / ".corvantide/diagnostics" / stream), 256'000u);

    TemporaryDirectory temporaryRoot;
    OBXSession session(false, product.home, temporaryRoot.path(), [] { return std::optional<OBXSecureBytes>(); });
    session.setSystemTemporaryLogs(product.systemTemporaryLogs);
    // Each call runs the snapshots again, so the coverage read below is from the last run, with
    // all four logs registered.
    for (const auto& log : product.serverLogs)
        session.addServerLog(log);
    const Json coverage = Json::parse(readFile(session.root() / "log-coverage.json"))["logs"];
    // With the two streams there are 20 candidates, of which the first 18 are covered.
    ASSERT_EQ(coverage.size(), 18u);
    for (const auto& entry : coverage) {
        EXPECT_EQ(entry["status"], "observed") << entry;
        // The logs checked above are exactly at both limits, not past them, so reaching a limit is
        // enough to set the flag.
        EXPECT_EQ(entry["tailLimitReached"], true) << entry;
    }
    EXPECT_EQ(session.progress().sources, 18);
    EXPECT_TRUE(fs::exists(session.root() / "agent-lifecycle.jsonl"));
}
