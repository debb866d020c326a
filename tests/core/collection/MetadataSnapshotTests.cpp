// Tests of the metadata snapshot: allow-listed settings, usage rows, the agent runtime, hashed identifiers.
#include "SnapshotSessionFixture.hpp"

#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/UsageReport.hpp"
#include "core/privacy/CorrelationHash.hpp"
#include "core/privacy/Redaction.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const std::string selectionPath(OBXProductFiles::currentSelection);
const std::string routePath(OBXProductFiles::route);
const std::string settingsPath(OBXProductFiles::recordingSettings);
const std::string firstReport(OBXProductFiles::applicationSupportSessionReport);
const std::string secondReport(OBXProductFiles::configurationSessionReport);
const std::string runtimePath(OBXProductFiles::agentRuntime);

const std::string sessionUUID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

class MetadataSnapshotTest : public SnapshotSessionTest {
protected:
    std::string stamp(std::chrono::milliseconds offset) const
    {
        return OBXTimeText::iso8601(session().startedAt() + offset);
    }

    std::string usageLine(
        std::chrono::milliseconds offset, const std::string& sessionID, const std::string& extra = "") const
    {
        return R"({"timestamp":")" + stamp(offset) + R"(","sessionID":")" + sessionID + R"(","model":"gpt-x")" + extra
            + "}\n";
    }

    OBXSession& session() const { return *session_; }

    // Product session identifiers are written only as the collection's hash of them.
    std::string hashed(const std::string& sessionID) const
    {
        return OBXPrivacy::captureSessionID(sessionID, session().id());
    }
};

TEST_F(MetadataSnapshotTest, WithoutProductFilesRecordsEverySourceAsUnavailable)
{
    session().sample();
    for (const char* name : { "selection.json", "route.json", "recording-settings.json", "agent-runtime.json" })
        EXPECT_FALSE(std::filesystem::exists(output(name))) << name;
    for (const char* label : { "selection.json", "route.json", "recording-settings.json", "recent-session-metadata" })
        EXPECT_TRUE(isUnavailable(label)) << label;
    EXPECT_FALSE(isUnavailable("agent-runtime.json"));
    EXPECT_EQ(readFile(output("session-metadata.jsonl")), "\n");
    EXPECT_EQ(fileMode(output("session-metadata.jsonl")), 0600u);
}

TEST_F(MetadataSnapshotTest, WritesSettingsReducedToTheAllowList)
{
    writeProduct(
        selectionPath, R"({"provider":"ollama","model":"llama3.1:8b","apiKey":"sk-abcdefghijkl","messages":[1]})");
    writeProduct(routePath, R"({"headers":{"authorization":"Bearer x"}})");
    writeProduct(settingsPath,
        R"({"enabled":true,"recordInputs":false,"recordOutputs":true,)"
        R"("externalStorageEnabled":true,"externalStoragePath":"/Users/me/secret"})");
    session().sample();

    EXPECT_EQ(document("selection.json"), Json::parse(R"({"model":"llama3.1:8b","provider":"ollama"})"));
    EXPECT_EQ(document("route.json"), Json::object());
    EXPECT_EQ(document("recording-settings.json"),
        Json::parse(R"({"enabled":true,"recordInputs":false,"recordOutputs":true})"));
    for (const char* label : { "selection.json", "route.json", "recording-settings.json" })
        EXPECT_FALSE(isUnavailable(label)) << label;
}

TEST_F(MetadataSnapshotTest, UnusableSettingsFilesAreUnavailableAndKeepTheEarlierCopy)
{
    const std::string valid = R"({"provider":"ollama","model":"llama3"})"
                              "\n";
    for (const BrokenFile kind : allBrokenFiles) {
        SCOPED_TRACE(describe(kind));
        recreate({});
        TemporaryDirectory outside;
        writeProduct(selectionPath, valid);
        session().sample();
        ASSERT_FALSE(isUnavailable("selection.json"));

        std::filesystem::remove_all(home() / selectionPath);
        makeBroken(kind, home() / selectionPath, outside.path(), valid);
        session().sample();
        EXPECT_TRUE(isUnavailable("selection.json"));
        EXPECT_EQ(document("selection.json"), Json::parse(valid));
        EXPECT_TRUE(session().included().contains("selection.json"));

        std::filesystem::remove_all(home() / selectionPath);
        writeProduct(selectionPath, R"({"model":"mistral"})");
        session().sample();
        EXPECT_FALSE(isUnavailable("selection.json"));
        EXPECT_EQ(document("selection.json"), Json::parse(R"({"model":"mistral"})"));
    }
}

TEST_F(MetadataSnapshotTest, ReadsOnlyTheTailOfAHugeSettingsFile)
{
    // Three gigabytes of holes, then a line break and the object: only the tail is read.
    const std::filesystem::path path = home() / routePath;
    std::filesystem::create_directories(path.parent_path());
    {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        const std::string tail = "\n{\"port\":8080}\n";
        ASSERT_EQ(pwrite(file, tail.data(), tail.size(), 3'000'000'000), static_cast<ssize_t>(tail.size()));
        close(file);
    }
    // One object longer than the read limit cannot be read whole.
    writeProduct(selectionPath, R"({"model":"x","pad":")" + std::string(130'000, 'a') + "\"}");
    session().sample();
    EXPECT_EQ(document("route.json"), Json::parse(R"({"port":8080})"));
    EXPECT_TRUE(isUnavailable("selection.json"));
}

TEST_F(MetadataSnapshotTest, KeepsUsageRowsOfTheLookBackWindow)
{
    session().sample();
    EXPECT_TRUE(isUnavailable("recent-session-metadata"));

    const std::string hashedUUID = hashed(sessionUUID);
    std::string report;
    report += usageLine(-25h, "too-old");
    report += usageLine(-23h, "within-day", R"(,"promptTokens":12,"prompt":"secret text")");
    report += usageLine(1min, sessionUUID);
    report += R"({"timestamp":"2026-03-04T05:06:07.250Z","sessionID":"fraction"})"
              "\n";
    report += R"({"timestamp":")" + stamp(1min)
        + R"(","record":{"model":"no-time"}})"
          "\n";
    report += R"({"sessionID":")" + sessionUUID + R"(","record":{"timestamp":")" + stamp(2min)
        + R"(","model":"nested","text":"dropped","sessionID":"inner"}})"
          "\r\n";
    report += R"({"record":{"timestamp":")" + stamp(2min)
        + R"(","sessionID":"only-inner"}})"
          "\n";
    report += "not json\n[1,2]\n{\"timestamp\":\"" + stamp(1min) + "\",\"model\":\"trunc";
    writeProduct(firstReport, report);
    session().sample();

    const auto rows = jsonLines("session-metadata.jsonl");
    const std::vector<Json> expected = {
        Json::parse(R"({"timestamp":")" + stamp(-23h) + R"(","sessionID":")" + hashed("within-day")
            + R"(","model":"gpt-x","promptTokens":12})"),
        Json::parse(R"({"timestamp":")" + stamp(1min) + R"(","sessionID":")" + hashedUUID
            + R"(","model":"gpt-x","captureSessionID":")" + hashedUUID + "\"}"),
        Json::parse(R"({"sessionID":")" + hashedUUID + R"(","captureSessionID":")" + hashedUUID
            + R"(","record":{"timestamp":")" + stamp(2min) + R"(","model":"nested","sessionID":")" + hashed("inner")
            + "\"}}"),
        Json::parse(R"({"record":{"timestamp":")" + stamp(2min) + R"(","sessionID":")" + hashed("only-inner") + "\"}}"),
    };
    EXPECT_EQ(rows, expected);
    EXPECT_FALSE(isUnavailable("recent-session-metadata"));
}

TEST_F(MetadataSnapshotTest, KeepsTheLastThousandLinesOfEachReportAndRows)
{
    std::string first;
    for (int index = 0; index < 800; ++index)
        first += usageLine(-1h, "first-" + std::to_string(index));
    std::string second;
    for (int index = 0; index < 1500; ++index)
        second += usageLine(-1h, "second-" + std::to_string(index));
    writeProduct(firstReport, first);
    writeProduct(secondReport, second);
    session().sample();

    const auto rows = jsonLines("session-metadata.jsonl");
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front()["sessionID"], hashed("second-500"));
    EXPECT_EQ(rows.back()["sessionID"], hashed("second-1499"));

    std::string shorter;
    for (int index = 0; index < 800; ++index)
        shorter += usageLine(-1h, "second-" + std::to_string(index));
    writeProduct(secondReport, shorter);
    session().sample();
    const auto mixed = jsonLines("session-metadata.jsonl");
    ASSERT_EQ(mixed.size(), 1000u);
    EXPECT_EQ(mixed.front()["sessionID"], hashed("first-600"));
    EXPECT_EQ(mixed[199]["sessionID"], hashed("first-799"));
    EXPECT_EQ(mixed[200]["sessionID"], hashed("second-0"));
    EXPECT_EQ(mixed.back()["sessionID"], hashed("second-799"));
}

TEST_F(MetadataSnapshotTest, UnusableReportsAreSkippedAndTheSampleCompletes)
{
    const std::string valid = usageLine(-1h, "kept");
    for (const BrokenFile kind : allBrokenFiles) {
        SCOPED_TRACE(describe(kind));
        recreate({});
        TemporaryDirectory outside;
        makeBroken(kind, home() / firstReport, outside.path(), valid);
        writeProduct(secondReport, valid);
        session().sample();
        const auto rows = jsonLines("session-metadata.jsonl");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()["sessionID"], hashed("kept"));
        std::filesystem::remove_all(home() / firstReport);
    }
}

TEST(UsageReportTest, LearnsSessionIdentifiersOnlyFromRowsAfterTheStart)
{
    const OBXTime startedAt = OBXTimeText::now();
    const auto line = [&](std::chrono::milliseconds offset, const std::string& sessionID) {
        return R"({"timestamp":")" + OBXTimeText::iso8601(startedAt + offset) + R"(","sessionID":")" + sessionID
            + "\"}\n";
    };
    OBXUsageLineCache cache;
    OBXUsageRows usage;
    OBXUsageReport::collect(line(-23h, "earlier") + line(-25h, "old") + line(5min, "LATER-ID") + line(-2h, "last"),
        startedAt, OBXUUID::random(), cache, usage);
    EXPECT_EQ(usage.rows.size(), 3u);
    EXPECT_EQ(usage.sessionIDs, std::vector<std::string> { "LATER-ID" });
    EXPECT_EQ(OBXUsageReport::fallbackSessionID(usage), "last");

    // The fallback takes the allow-listed value: an identifier the allow-list refuses gives none.
    OBXUsageRows refused;
    OBXUsageReport::collect(line(-2h, "has=equals"), startedAt, OBXUUID::random(), cache, refused);
    ASSERT_EQ(refused.rows.size(), 1u);
    EXPECT_FALSE(OBXUsageReport::fallbackSessionID(refused).has_value());
    EXPECT_FALSE(OBXUsageReport::fallbackSessionID(OBXUsageRows {}).has_value());
}

TEST_F(MetadataSnapshotTest, DescribesTheAgentRuntimeWithAcceptedIdentifiersOnly)
{
    writeProduct(runtimePath,
        R"({"engine":")" + std::string(161, 'o')
            + R"(","engineVersion":"1.2.3",)"
              R"("architecture":"arm64","path":"/Users/me/bin"})");
    session().sample();
    EXPECT_EQ(document("agent-runtime.json"), Json::parse(R"({"architecture":"arm64","engineVersion":"1.2.3"})"));
    EXPECT_FALSE(isUnavailable("agent-runtime.json"));

    // An unreadable runtime file later leaves the earlier copy and records nothing.
    std::filesystem::remove(home() / runtimePath);
    writeProduct(runtimePath, R"(["opencode"])");
    session().sample();
    EXPECT_EQ(document("agent-runtime.json"), Json::parse(R"({"architecture":"arm64","engineVersion":"1.2.3"})"));
    EXPECT_FALSE(isUnavailable("agent-runtime.json"));
}

// Identifier fields admit identifiers only: a session identifier, a pasted key or a random
// token stands in the documents as the collection's hash of it.
TEST_F(MetadataSnapshotTest, IdentifierFieldsKeepSecretsAndSessionsOnlyAsHashes)
{
    const std::string key = "sk-ant-api03-Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGeZq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGeQx7";
    const std::string token = "Q7fK2mX9pL4vN8rT3wY6";
    writeProduct(selectionPath, R"({"model":")" + key + R"(","provider":"anthropic","sessionID":"ses_Ab12Cd34Ef56"})");
    writeProduct(routePath, R"({"sessionID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","upstreamLabel":")" + token + "\"}");
    writeProduct(runtimePath, R"({"engine":"opencode","engineVersion":")" + token + "\"}");
    session().sample();

    EXPECT_EQ(document("selection.json"),
        Json({ { "model", OBXPrivacy::correlationHash(key, session().id()) }, { "provider", "anthropic" },
            { "sessionID", hashed("ses_Ab12Cd34Ef56") } }));
    EXPECT_EQ(document("route.json"),
        Json({ { "sessionID", hashed("6F9619FF-8B86-D011-B42D-00C04FC964FF") },
            { "upstreamLabel", OBXPrivacy::correlationHash(token, session().id()) } }));
    EXPECT_EQ(document("agent-runtime.json"),
        Json({ { "engine", "opencode" }, { "engineVersion", OBXPrivacy::correlationHash(token, session().id()) } }));
}

TEST_F(MetadataSnapshotTest, FailsTheSampleWhenAnOutputCannotBeWritten)
{
    writeProduct(selectionPath, R"({"model":"x"})");
    std::filesystem::create_directory(output("selection.json"));
    EXPECT_ANY_THROW(session().sample());
    EXPECT_FALSE(std::filesystem::exists(output("session-metadata.jsonl")));
    EXPECT_FALSE(std::filesystem::exists(output("collection-timeline.jsonl")));
}

} // namespace
