// Product files that keep their device, inode, size and times are not read again: the documents
// derived from them stay as written. Any change is read, also one that keeps the size and the
// modification time.

#include "SnapshotSessionFixture.hpp"

#include "core/collection/ProductFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Source {
    std::string path;
    std::string output;
    // The same number of bytes before and after the change, so that only the change time moves.
    std::string before;
    std::string after;
    // A text of the output's document that only the later content gives.
    std::string afterShows;
};

ino_t inodeOf(const fs::path& file)
{
    struct stat info { };
    return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Writes `content` over the file's bytes, then gives it back its modification time.
void rewriteInPlace(const fs::path& file, const std::string& content)
{
    struct stat before { };
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_EQ(content.size(), static_cast<std::size_t>(before.st_size));
    writeFile(file, content);
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_EQ(inodeOf(file), before.st_ino);
}

// A stamp is trusted once the file's times are more than a second old.
void letTimesSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

class SourceReuse : public SnapshotSessionTest {
protected:
    std::string usageLine(const std::string& model) const
    {
        return R"({"timestamp":")" + OBXTimeText::iso8601(session_->startedAt()) + R"(","model":")" + model + "\"}\n";
    }

    std::string launchLine(const std::string& port) const
    {
        const double seconds
            = static_cast<double>(session_->startedAt().time_since_epoch().count()) / 1000.0 - 978'307'200.0;
        return R"({"name":"proxy_started","timestamp":)" + std::to_string(static_cast<long long>(seconds) - 60)
            + R"(,"port":)" + port + "}\n";
    }

    static std::string infoPlist(const std::string& version)
    {
        return "<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key><string>" + version
            + "</string></dict></plist>";
    }
};

TEST_F(SourceReuse, UnchangedSourcesKeepTheirDocumentsAndEveryChangeIsReadAgain)
{
    const std::vector<Source> sources = {
        { std::string(OBXProductFiles::currentSelection), "selection.json", R"({"model":"llama3"})",
            R"({"model":"mistra"})", "mistra" },
        { std::string(OBXProductFiles::route), "route.json", R"({"provider":"ollama"})", R"({"provider":"openai"})",
            "openai" },
        { std::string(OBXProductFiles::recordingSettings), "recording-settings.json", R"({"enabled":true })",
            R"({"enabled":false})", "false" },
        { std::string(OBXProductFiles::agentRuntime), "agent-runtime.json", R"({"engine":"opencode"})",
            R"({"engine":"claudeco"})", "claudeco" },
        { std::string(OBXProductFiles::configurationSessionReport), "session-metadata.jsonl", usageLine("gpt-b"),
            usageLine("gpt-c"), "gpt-c" },
        { std::string(OBXProductFiles::agentLaunches), "agent-launches.jsonl", launchLine("4000"), launchLine("4001"),
            "4001" },
        { "Applications/Corvantide.app/Contents/Info.plist", "system.json", infoPlist("16.3"), infoPlist("16.4"),
            "16.4" },
    };
    // The other report stays as it is: its rows are kept beside the changed report's.
    writeProduct(std::string(OBXProductFiles::applicationSupportSessionReport), usageLine("gpt-a"));
    for (const Source& source : sources)
        writeProduct(source.path, source.before);
    letTimesSettle();
    session().sample();
    std::map<std::string, ino_t> written;
    for (const Source& source : sources)
        written[source.output] = inodeOf(output(source.output));

    session().sample();
    for (const Source& source : sources) {
        // The system document is written every sample; its installed versions are checked below.
        if (source.output != "system.json") {
            EXPECT_EQ(inodeOf(output(source.output)), written[source.output]) << source.output;
        }
    }

    for (const Source& source : sources)
        rewriteInPlace(home() / source.path, source.after);
    letTimesSettle();
    session().sample();
    for (const Source& source : sources) {
        const std::string text = readFile(output(source.output));
        EXPECT_NE(text.find(source.afterShows), std::string::npos) << source.output << ": " << text;
    }
    std::vector<std::string> models;
    for (const Json& row : jsonLines("session-metadata.jsonl"))
        models.push_back(row.value("model", ""));
    EXPECT_EQ(models, (std::vector<std::string> { "gpt-a", "gpt-c" }));
    EXPECT_EQ(document("system.json")["installedVersions"],
        Json::parse(R"([{"application":"Corvantide.app","CFBundleShortVersionString":"16.4"}])"));

    // A source that goes away is unavailable at once, as before.
    fs::remove(home() / OBXProductFiles::currentSelection);
    session().sample();
    EXPECT_TRUE(isUnavailable("selection.json"));
}

} // namespace
