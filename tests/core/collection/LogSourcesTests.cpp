// Tests of the log source list: which engine logs are chosen, their numbering and added logs.
#include "ProductPaths.hpp"
#include "core/collection/readers/LogSources.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> selected(const std::vector<std::string>& entries)
{
    OBXEngineLogSelection selection;
    for (const auto& entry : entries)
        selection.offer(entry);
    return selection.names();
}

std::vector<std::string> eventsNames(const std::vector<OBXLogSource>& sources)
{
    std::vector<std::string> names;
    for (const auto& source : sources)
        names.push_back(source.eventsName);
    return names;
}

} // namespace

// The names are offered out of order, so the expected order can only come from the selection. Of
// the seven plain logs a to g the last four by name stay, and the two lifecycle logs use up none
// of those four places.
TEST(EngineLogSelection, TakesLifecycleLogsThenTheFourLastNamesDescending)
{
    EXPECT_EQ(selected({ "b.log", "corvantide-lifecycle.log.previous", "g.log", "a.log", "notes.txt", "e.log",
                  "corvantide-lifecycle.log", "c.log", "f.log", "d.log" }),
        (std::vector<std::string> {
            "corvantide-lifecycle.log", "corvantide-lifecycle.log.previous", "g.log", "f.log", "e.log", "d.log" }));
}

TEST(EngineLogSelection, AcceptsOnlyTheExactLogExtension)
{
    // A name needs something before a lower-case .log ending, so ".log" alone is dropped. Z.log
    // comes before the dated name because 'Z' has a higher character code than '2'.
    EXPECT_EQ(selected({ "x.LOG", "x.log.gz", ".log", "log", "x.logs", "2026-01-02T030405.log", "Z.log" }),
        (std::vector<std::string> { "Z.log", "2026-01-02T030405.log" }));
    EXPECT_TRUE(selected({}).empty());
}

// Five names compete for four places; 1.log sorts lowest and is the one left out.
TEST(EngineLogSelection, ComparesNamesAsPlainText)
{
    // Upper-case letters sort before lower-case ones and digits before both.
    EXPECT_EQ(selected({ "B.log", "a.log", "1.log", "b.log", "A.log" }),
        (std::vector<std::string> { "b.log", "a.log", "B.log", "A.log" }));
}

TEST(LogSourceList, WithoutEngineLogsTheStreamFilesFollowTheTemporaryLogs)
{
    TemporaryDirectory home;
    const fs::path temporaryLogs = home.path() / "tmp";
    // The home is empty, so the fixed sources have to be listed without being found on disk.
    const auto sources = OBXLogSources::list(home.path(), temporaryLogs, { "/var/log/a.log", "/var/log/b.log" });

    // source-4 and source-5 count from the start of the whole list, not from the first added log.
    EXPECT_EQ(eventsNames(sources),
        (std::vector<std::string> { "builtin-proxy-events.jsonl", "toolchain-events.jsonl", "gui-stream-events.jsonl",
            "cli-stream-events.jsonl", "source-4-events.jsonl", "source-5-events.jsonl" }));
    EXPECT_EQ(sources[0].file, temporaryLogs / "corvantide_builtin_proxy.log");
    EXPECT_EQ(sources[1].file, temporaryLogs / "corvantide_toolchain.log");
    EXPECT_EQ(sources[0].directory, temporaryLogs);
    EXPECT_EQ(sources[2].file, home.path() / ".corvantide/diagnostics/stream-gui.jsonl");
    EXPECT_EQ(sources[3].file, home.path() / ".corvantide/diagnostics/stream-cli.jsonl");
    // A stream file is paired with the home directory, while an added log is paired with its own
    // parent folder.
    EXPECT_EQ(sources[3].directory, home.path());
    EXPECT_EQ(sources[4].file, "/var/log/a.log");
    EXPECT_EQ(sources[4].directory, "/var/log");

    const std::vector<OBXLogReading> readings
        = { OBXLogReading::keywordSummaryOnly, OBXLogReading::keywordSummaryOnly, OBXLogReading::lifecycleFirst,
              OBXLogReading::lifecycleFirst, OBXLogReading::keywordSummaryOnly, OBXLogReading::keywordSummaryOnly };
    for (std::size_t position = 0; position < sources.size(); ++position)
        EXPECT_EQ(sources[position].reading, readings[position]) << position;
}

TEST(LogSourceList, NumbersEngineLogsAcrossTheDirectoriesInOrder)
{
    TemporaryDirectory home;
    writeFile(home.path() / ProductPaths::sharedLogs / "corvantide-lifecycle.log", "");
    writeFile(home.path() / ProductPaths::dataLogs / "2026-01-01.log", "");
    writeFile(home.path() / ProductPaths::dataLogs / "corvantide-lifecycle.log.previous", "");
    writeFile(home.path() / ProductPaths::stateLogs / "notes.txt", "");
    // A folder whose name ends in .log is still listed, since the name alone decides.
    fs::create_directories(home.path() / ProductPaths::stateLogs / "folder.log");

    const auto sources = OBXLogSources::list(home.path(), "/tmp", { home.path() / "server.log" });
    // Two temporary logs, four engine entries, two stream files and one added log make nine.
    ASSERT_EQ(sources.size(), 9u);
    // Lifecycle logs lead only within their own folder: the one in the shared folder still comes
    // after the state folder's entry.
    const std::vector<fs::path> files = { "/tmp/corvantide_builtin_proxy.log", "/tmp/corvantide_toolchain.log",
        home.path() / ProductPaths::dataLogs / "corvantide-lifecycle.log.previous",
        home.path() / ProductPaths::dataLogs / "2026-01-01.log", home.path() / ProductPaths::stateLogs / "folder.log",
        home.path() / ProductPaths::sharedLogs / "corvantide-lifecycle.log",
        home.path() / ".corvantide/diagnostics/stream-gui.jsonl",
        home.path() / ".corvantide/diagnostics/stream-cli.jsonl", home.path() / "server.log" };
    for (std::size_t position = 0; position < files.size(); ++position)
        EXPECT_EQ(sources[position].file, files[position]) << position;
    EXPECT_EQ(eventsNames(sources)[2], "source-2-events.jsonl");
    EXPECT_EQ(eventsNames(sources)[5], "source-5-events.jsonl");
    EXPECT_EQ(eventsNames(sources)[8], "source-8-events.jsonl");
    for (std::size_t position = 2; position < 6; ++position) {
        EXPECT_EQ(sources[position].reading, OBXLogReading::lifecycleFirst);
        EXPECT_EQ(sources[position].directory, home.path());
    }
}

TEST(LogSourceList, AnAddedLogThatIsALifecycleFileIsReadLikeIt)
{
    TemporaryDirectory home;
    writeFile(home.path() / ProductPaths::dataLogs / "corvantide-lifecycle.log", "");
    // Each added path gets an entry of its own, even where it repeats one already listed, so the
    // total is 2 + 1 + 2 + 4 = 9 and the added logs start at position 5.
    const auto sources = OBXLogSources::list(home.path(), "/tmp",
        { home.path() / ProductPaths::dataLogs / "." / "corvantide-lifecycle.log",
            home.path() / ".corvantide/diagnostics/stream-cli.jsonl",
            home.path() / ProductPaths::dataLogs / "other.log", "/tmp/corvantide_toolchain.log" });
    ASSERT_EQ(sources.size(), 9u);
    EXPECT_EQ(sources[5].eventsName, "source-5-events.jsonl");
    // The "." in the path does not hide that this is the lifecycle log found in the data folder,
    // yet the directory below keeps the spelling it was given.
    EXPECT_EQ(sources[5].reading, OBXLogReading::lifecycleFirst);
    EXPECT_EQ(sources[5].directory, home.path() / ProductPaths::dataLogs / ".");
    EXPECT_EQ(sources[6].reading, OBXLogReading::lifecycleFirst);
    // Lying in an engine log folder is not enough to be read lifecycle first.
    EXPECT_EQ(sources[7].reading, OBXLogReading::keywordSummaryOnly);
    EXPECT_EQ(sources[8].reading, OBXLogReading::keywordSummaryOnly);
}
