// Tests of the launch snapshot: launches in the look-back window, the log's tail, unreadable logs.
#include "SnapshotSessionFixture.hpp"

#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/LaunchRecords.hpp"

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

const std::string launchesPath(OBXProductFiles::agentLaunches);

// Seconds since 2001-01-01 00:00:00 UTC, as the launcher writes them.
double referenceSeconds(OBXTime time)
{
    // The clock counts milliseconds from 1970; 978,307,200 is the number of seconds from then to
    // 2001.
    return static_cast<double>(time.time_since_epoch().count()) / 1000.0 - 978'307'200.0;
}

// The extra text goes directly before the closing brace, so it must begin with its own comma.
std::string launchLine(const std::string& name, double timestamp, const std::string& extra = "")
{
    char number[64];
    // Three decimals keep the milliseconds, and the fixed format never switches to an exponent.
    std::snprintf(number, sizeof number, "%.3f", timestamp);
    return R"({"name":")" + name + R"(","timestamp":)" + number + extra + "}\n";
}

class LaunchSnapshotTest : public SnapshotSessionTest {
protected:
    // Relative to the session's start, because the look-back window is measured from there and not
    // from the time of the sample.
    double offset(std::chrono::seconds seconds) const { return referenceSeconds(session_->startedAt() + seconds); }
};

TEST_F(LaunchSnapshotTest, WithoutALaunchLogWritesNothingAndReportsTheSource)
{
    session().sample();
    EXPECT_FALSE(std::filesystem::exists(output("agent-launches.jsonl")));
    EXPECT_TRUE(isUnavailable("agent-launches.jsonl"));
}

TEST_F(LaunchSnapshotTest, KeepsLaunchEventsOfTheWindowWithTheirPorts)
{
    std::string log;
    // A carriage return before the line feed is white space to the JSON reader.
    log += launchLine("launcher_failed", offset(-1h), R"(,"port":8080,"message":"secret")");
    // Inserts before the last character, which is the line feed that launchLine added.
    log.insert(log.size() - 1, "\r");
    // Just outside the window. The accepted lines lie between two hours before the start and two
    // hours after it.
    log += launchLine("launcher_failed", offset(-25h));
    // A port beyond 65535 is left out, but the launch itself is kept. The same holds for the
    // negative, fractional, text and boolean ports below.
    log += launchLine("proxy_started", offset(2h), R"(,"port":70000)");
    log += launchLine("proxy_already_running", offset(-2h), R"(,"port":-1)");
    log += launchLine("adapter_exec", offset(-2h), R"(,"port":80.5)");
    log += launchLine("launcher_started", offset(-2h), R"(,"port":"8080")");
    // Written as a floating-point number but whole in value, so it is kept as 1000.
    log += launchLine("launcher_started", offset(-2h), R"(,"port":1e3)");
    log += launchLine("launcher_started", offset(-2h), R"(,"port":true)");
    // Event names are matched with their case, so this line gives no record; neither does the
    // unlisted name after it.
    log += launchLine("Launcher_Started", offset(-2h));
    log += launchLine("proxy_stopped", offset(-2h));
    log += R"({"name":"proxy_started","timestamp":")" + OBXTimeText::iso8601(session().startedAt()) + "\"}\n";
    log += R"({"name":"proxy_started","timestamp":1e10})"
           "\n";
    // A valid number, but five seconds before 2001 and so far outside the window.
    log += R"({"name":"proxy_started","timestamp":-5})"
           "\n";
    log += R"({"name":"proxy_started","timestamp":true})"
           "\n";
    log += R"({"name":"proxy_started"})"
           "\n";
    // Valid JSON that is not an object, then bytes that are not UTF-8, then plain text: each is
    // skipped without ending the read.
    log += "[\"proxy_started\"]\n\xff\xfe\nnot json\n";
    // Thirty characters end inside the "timestamp" key, like a last line that is still being
    // written.
    log += launchLine("adapter_exec", offset(-3h)).substr(0, 30);
    writeProduct(launchesPath, log);
    session().sample();

    const auto records = jsonLines("agent-launches.jsonl");
    const auto logged = [&](std::chrono::seconds seconds) {
        // Records carry whole seconds, so the expected times are rounded down in the same way.
        return OBXTimeText::iso8601(std::chrono::floor<std::chrono::seconds>(session().startedAt() + seconds));
    };
    const std::vector<Json> expected = {
        { { "schemaVersion", 1 }, { "event", "launcher_failed" }, { "loggedTime", logged(-1h) }, { "port", 8080 } },
        { { "schemaVersion", 1 }, { "event", "proxy_started" }, { "loggedTime", logged(2h) } },
        { { "schemaVersion", 1 }, { "event", "proxy_already_running" }, { "loggedTime", logged(-2h) } },
        { { "schemaVersion", 1 }, { "event", "adapter_exec" }, { "loggedTime", logged(-2h) } },
        { { "schemaVersion", 1 }, { "event", "launcher_started" }, { "loggedTime", logged(-2h) } },
        { { "schemaVersion", 1 }, { "event", "launcher_started" }, { "loggedTime", logged(-2h) }, { "port", 1000 } },
        { { "schemaVersion", 1 }, { "event", "launcher_started" }, { "loggedTime", logged(-2h) } },
    };
    EXPECT_EQ(records, expected);
    EXPECT_FALSE(isUnavailable("agent-launches.jsonl"));
}

TEST(LaunchRecordsTest, FormatsReferenceDateTimesInWholeSeconds)
{
    // The second argument is the earliest time kept. 1970 lies before the reference date, so the
    // window excludes nothing here.
    const OBXTime longAgo = OBXTime(std::chrono::milliseconds(0));
    EXPECT_EQ(OBXLaunchRecords::convert(R"({"name":"adapter_exec","timestamp":0})", longAgo),
        (Json { { "schemaVersion", 1 }, { "event", "adapter_exec" }, { "loggedTime", "2001-01-01T00:00:00Z" } }));
    // 794,293,567 + 978,307,200 = 1,772,600,767 seconds since 1970. The .75 is cut off, not
    // rounded up.
    EXPECT_EQ(
        OBXLaunchRecords::convert(R"({"name":"adapter_exec","timestamp":794293567.75})", longAgo).value()["loggedTime"],
        "2026-03-04T05:06:07Z");
    // Negative timestamps pass the range test and fall before 2001; a window that opens earlier keeps them.
    const OBXTime century = OBXTime(std::chrono::milliseconds(-2'208'988'800'000));
    // Half a second before 2001 is rounded down to 23:59:59; cutting toward zero would give
    // 2001-01-01T00:00:00Z.
    EXPECT_EQ(OBXLaunchRecords::convert(R"({"name":"adapter_exec","timestamp":-0.5})", century).value()["loggedTime"],
        "2000-12-31T23:59:59Z");
    // About 317 years before 2001, near 1684, while the window opens around 1600. The next
    // timestamp, one second lower, is inside that window too, so only the range test can reject
    // it.
    EXPECT_TRUE(
        OBXLaunchRecords::convert(R"({"name":"adapter_exec","timestamp":-9999999999})", century - 24h * 365 * 300)
            .has_value());
    EXPECT_FALSE(OBXLaunchRecords::convert(R"({"name":"adapter_exec","timestamp":-1e10})", century - 24h * 365 * 300)
                     .has_value());
}

TEST_F(LaunchSnapshotTest, AnEmptyOrIrrelevantLogGivesASingleLineFeed)
{
    // An empty log, then one whose lines give no record: a launch outside the window and an object
    // without a name.
    for (const std::string& log : { std::string(), launchLine("launcher_started", offset(-30h)) + "{}\n" }) {
        writeProduct(launchesPath, log);
        session().sample();
        EXPECT_EQ(readFile(output("agent-launches.jsonl")), "\n");
        EXPECT_FALSE(isUnavailable("agent-launches.jsonl"));
    }
}

TEST_F(LaunchSnapshotTest, ReadsOnlyTheTailAndItsLastThousandLines)
{
    // The first line is valid JSON from any point of its leading blanks on, so only dropping the
    // cut line keeps it out.
    std::string log = std::string(300'000, ' ') + launchLine("launcher_failed", offset(-1h));
    log += launchLine("proxy_started", offset(-1h));
    writeProduct(launchesPath, log);
    session().sample();
    auto records = jsonLines("agent-launches.jsonl");
    // The tail begins somewhere in the blanks, so the first launch belongs to the cut line and
    // only the second one remains.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["event"], "proxy_started");

    std::string many;
    // At about 63 bytes a line this log is some 75 KB, so the limit on lines decides here and not
    // the size of the tail.
    for (int index = 0; index < 1200; ++index)
        many += launchLine("proxy_started", offset(-1h), R"(,"port":)" + std::to_string(index));
    writeProduct(launchesPath, many);
    session().sample();
    records = jsonLines("agent-launches.jsonl");
    ASSERT_EQ(records.size(), 1000u);
    // Of the ports 0 to 1199 the last thousand are kept, so the first one is 1200 - 1000 = 200.
    EXPECT_EQ(records.front()["port"], 200);
    EXPECT_EQ(records.back()["port"], 1199);
}

TEST_F(LaunchSnapshotTest, UnreadableLogsAreUnavailableAndKeepTheEarlierFile)
{
    const std::string valid = launchLine("proxy_started", offset(-1h), R"(,"port":4000)");
    for (const BrokenFile kind :
        { BrokenFile::missing, BrokenFile::directory, BrokenFile::fifo, BrokenFile::linkOutOfHome }) {
        SCOPED_TRACE(describe(kind));
        // Clears what the previous round left at this path, which may be a directory, a pipe or a
        // link.
        std::filesystem::remove_all(home() / launchesPath);
        writeProduct(launchesPath, valid);
        // A good sample first, so that there is an earlier file with one record to keep.
        session().sample();
        ASSERT_FALSE(isUnavailable("agent-launches.jsonl"));

        std::filesystem::remove_all(home() / launchesPath);
        TemporaryDirectory outside;
        makeBroken(kind, home() / launchesPath, outside.path(), valid);
        session().sample();
        EXPECT_TRUE(isUnavailable("agent-launches.jsonl"));
        // The failed read is reported, but the file of the sample before it stays as it was.
        EXPECT_EQ(jsonLines("agent-launches.jsonl").size(), 1u);
    }
    // These logs can be read and merely hold no usable line, so they count as available and the
    // earlier records are replaced by a single line feed.
    for (const BrokenFile kind : { BrokenFile::invalidUtf8, BrokenFile::truncated, BrokenFile::wrongShape }) {
        SCOPED_TRACE(describe(kind));
        std::filesystem::remove_all(home() / launchesPath);
        TemporaryDirectory outside;
        makeBroken(kind, home() / launchesPath, outside.path(), valid);
        session().sample();
        EXPECT_FALSE(isUnavailable("agent-launches.jsonl"));
        EXPECT_EQ(readFile(output("agent-launches.jsonl")), "\n");
    }
}

TEST_F(LaunchSnapshotTest, FailsTheSampleWhenTheFileCannotBeWritten)
{
    writeProduct(launchesPath, launchLine("proxy_started", offset(-1h)));
    // A directory in the output's place makes the write fail. Unlike an unreadable log, this is
    // not reported as an unavailable source but ends the sample with an exception.
    std::filesystem::create_directory(output("agent-launches.jsonl"));
    EXPECT_ANY_THROW(session().sample());
    // The failed sample leaves no timeline, so it cannot pass for a completed one.
    EXPECT_FALSE(std::filesystem::exists(output("collection-timeline.jsonl")));
}

} // namespace
