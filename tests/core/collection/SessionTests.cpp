// Tests of a collection session: its private folder, the timeline's samples and markers, its bound, discard.
#include "core/collection/session/Session.hpp"
#include "core/support/Error.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test runs a real session against two temporary directories, one standing in for the home
// and one for the parent of the session's own folder. Results are read back from disk, mostly as
// timeline lines split by this helper, and from the session's progress counts. The tests follow a
// session's life: creation, samples and stop markers appended to one timeline, a refused or
// bounded write, and finally discard, after which sampling is an error.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    // A final line feed yields no extra empty entry, so the result's size is the number of
    // timeline records.
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

} // namespace

class Session : public ::testing::Test {
protected:
    TemporaryDirectory home;
    TemporaryDirectory temporary;
    // The directories are fixture members, so they outlive a session that a test body holds. The
    // callback returns no key.
    OBXSession make(bool collectPrompts = false)
    {
        return OBXSession(
            collectPrompts, home.path(), temporary.path(), [] { return std::optional<OBXSecureBytes>(); });
    }
    std::vector<std::string> timeline(const OBXSession& session)
    {
        return lines(readFile(session.root() / "collection-timeline.jsonl"));
    }
};

TEST_F(Session, NewSessionOwnsAPrivateFolder)
{
    auto session = make();
    EXPECT_EQ(session.root(), temporary.path() / ("Corvantide-OBX-" + session.id().text()));
    EXPECT_TRUE(fs::is_directory(session.root()));
    EXPECT_EQ(fileMode(session.root()), 0700u);
    EXPECT_EQ(session.progress(), (OBXProgress { 0, 0, 0, "Saved prompts and outputs were not requested." }));
    EXPECT_EQ(make(true).progress().promptStatus,
        "Saved prompt/output records will be checked when packaging. Recording preferences are unchanged.");
}

TEST_F(Session, MissingParentFoldersAreCreatedPrivate)
{
    const fs::path nested = temporary.path() / "missing" / "parents";
    const OBXSession session(false, home.path(), nested, {});
    EXPECT_EQ(fileMode(temporary.path() / "missing"), 0700u);
    EXPECT_EQ(fileMode(nested), 0700u);
    EXPECT_EQ(fileMode(session.root()), 0700u);
}

TEST_F(Session, CreationFailsWithTheFileSystemsError)
{
    // A regular file as the parent makes it impossible to create a folder below it, whatever
    // rights the tests run with.
    writeFile(temporary.path() / "file", "not a folder");
    EXPECT_THROW(OBXSession(false, home.path(), temporary.path() / "file", {}), OBXError);
}

TEST_F(Session, SamplesAndMarkersAppendToTheTimeline)
{
    auto session = make();
    EXPECT_EQ(session.sample().samples, 1);
    // Marking a stop appends the marker and then takes a sample of its own, which is why one
    // sample and one marker give three records and a count of 2.
    session.markStop();
    const auto records = timeline(session);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(std::regex_match(records[0],
        std::regex(R"(\{"observedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ","sample":1,"utcOffsetSeconds":-?\d+\})")))
        << records[0];
    // The marker's time carries milliseconds, while a sample's time stops at whole seconds.
    EXPECT_TRUE(std::regex_match(records[1],
        std::regex(
            R"(\{"event":"user_marked_stop","observedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","utcOffsetSeconds":-?\d+\})")))
        << records[1];
    EXPECT_TRUE(records[2].find("\"sample\":2,") != std::string::npos) << records[2];
    EXPECT_EQ(session.progress().samples, 2);
    for (const auto& entry : fs::directory_iterator(session.root())) {
        EXPECT_EQ(fileMode(entry.path()), 0600u) << entry.path();
        EXPECT_TRUE(session.included().contains(entry.path().filename().string())) << entry.path();
    }
}

TEST_F(Session, AFailedWriteFailsTheSampleButTheCountStands)
{
    auto session = make();
    // A non-empty directory where the timeline belongs makes its write fail.
    writeFile(session.root() / "collection-timeline.jsonl" / "block", "");
    EXPECT_THROW(session.sample(), OBXError);
    // The number is taken before the timeline is written, so the failed sample still counts. The
    // marker below fails before its follow-up sample starts, leaving the count at 1.
    EXPECT_EQ(session.progress().samples, 1);
    EXPECT_THROW(session.markStop(), OBXError);
    EXPECT_EQ(session.progress().samples, 1) << "no sample follows a marker that was not recorded";
}

TEST_F(Session, TheTimelineStopsGrowingAtItsBound)
{
    auto session = make();
    // The line feed brings the file to exactly the bound. From there on appends are dropped
    // without an error, yet both samples still count.
    const std::string full = std::string(OBXSession::appendBound - 1, 'x') + "\n";
    writeFile(session.root() / "collection-timeline.jsonl", full);
    session.sample();
    session.markStop();
    EXPECT_EQ(readFile(session.root() / "collection-timeline.jsonl"), full);
    EXPECT_EQ(session.progress().samples, 2);

    // Just below the bound one more line still fits, and then no more.
    const std::string almost = std::string(OBXSession::appendBound - 2, 'x') + "\n";
    writeFile(session.root() / "collection-timeline.jsonl", almost);
    // At one byte below the bound a whole line is still written, even though it ends past the
    // bound. The second sample then adds nothing, leaving the filler line and one record.
    session.sample();
    session.sample();
    EXPECT_EQ(lines(readFile(session.root() / "collection-timeline.jsonl")).size(), 2u);
}

TEST_F(Session, DiscardRemovesTheFolderAndClosesTheSession)
{
    auto session = make();
    session.sample();
    session.discard();
    EXPECT_FALSE(fs::exists(session.root()));
    try {
        session.sample();
        FAIL() << "closed session sampled";
    } catch (const OBXError& error) {
        EXPECT_TRUE(error.isUserCancelled());
        EXPECT_EQ(error.code(), 3072);
    }
    // Unlike sampling, these calls return quietly on a closed session, and they must not bring the
    // folder back. A second discard is harmless too.
    session.markStop();
    session.addServerLog(home.path() / "server.log");
    EXPECT_FALSE(fs::exists(session.root()));
    session.discard();
    EXPECT_EQ(session.progress().samples, 1);
}
