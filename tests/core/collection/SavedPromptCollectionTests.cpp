// Tests of collecting saved prompts into a package: opt-in, the recording key, hostile stores, limits.
#include "ProductPaths.hpp"
#include "core/collection/session/Session.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/support/Error.hpp"

#include "SealedStore.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// These texts are compared whole with the session's status, so rewording a message in the product
// fails these tests until the copy here follows.
constexpr const char* notRequested = "Saved prompts and outputs were not requested.";
constexpr const char* noStore
    = "No saved prompt/output store was found. Corvantide recording was not enabled or changed by this utility.";
constexpr const char* lookupFailed = "Saved records could not be unlocked. No credentials were exported.";
constexpr const char* keyUnavailable = "Saved records could not be unlocked; the recording key was unavailable.";

// The noun stays plural for any count: 1 gives "Included 1 saved records from ...".
std::string included(int count)
{
    return "Included " + std::to_string(count)
        + " saved records from the most recent/reproduced sessions, within 24 hours.";
}

// Also serves as a prefix: when lines failed to decode, the session appends a sentence with their
// number.
constexpr const char* noneEligible = "No eligible saved records were available for the selected/reproduced sessions. "
                                     "Recording preferences were unchanged.";

// Wraps text as one shell word. Inside single quotes only the quote itself is special, so each one
// closes the word, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char character : text)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

std::optional<std::string> packageEntry(const fs::path& package, const std::string& name)
{
    const std::string command = "unzip -p " + shellQuoted(package.string()) + " " + shellQuoted("*/" + name);
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), &pclose);
    std::string output;
    char buffer[65536];
    while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, read);
    // The exit status is available only from `pclose`, so the pointer is released first; otherwise
    // the deleter would close the same pipe a second time.
    if (pclose(pipe.release()) != 0)
        return std::nullopt;
    return output;
}

// Parses one JSON value per line and insists that the last line is terminated too: "{}\n" gives
// one record, "{}" throws, and empty text gives none.
std::vector<Json> jsonLines(const std::string& text)
{
    std::vector<Json> records;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            throw std::runtime_error("no final line feed");
        records.push_back(Json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return records;
}

// Gives each test its own home, temporary, download and spare folder, so stores and packages of
// one test cannot reach another. Sessions made here capture the fixture and must not outlive it.
class SavedPromptCollection : public ::testing::Test {
protected:
    TemporaryDirectory home;
    TemporaryDirectory temporary;
    TemporaryDirectory downloads;
    TemporaryDirectory elsewhere;
    // Counts requests for the key, including those that end in nullopt or an exception, because it
    // is raised before the source is called.
    int keyLoads = 0;
    // Looked up at the moment the session asks, so a test may replace it after the session was
    // made.
    std::function<std::optional<OBXSecureBytes>()> keySource = [] { return OBXSealedStore::testKey(); };

    std::unique_ptr<OBXSession> makeSession(bool collectPrompts = true)
    {
        return std::make_unique<OBXSession>(collectPrompts, home.path(), temporary.path(), [this] {
            ++keyLoads;
            return keySource();
        });
    }

    // Seals with the default test key, the same one `keySource` hands out; a line sealed any other
    // way cannot be opened by the session.
    static std::string sealed(const Json& record)
    {
        return OBXSealedStore::sealedLine(record.dump(), OBXSealedStore::testKey());
    }

    // A record of `session` stamped `offset` after the start of `collection` (whole seconds).
    static Json record(const OBXSession& collection, std::chrono::seconds offset, const std::string& id,
        const std::string& recordSession = "OTHER")
    {
        // Stamps carry whole seconds while the start has a fraction. Rounding up keeps offset 0
        // from falling before the start: a session started at 12:00:00.4 gets 12:00:01, whereas
        // 12:00:00 would count as earlier than the session.
        const auto stamp = std::chrono::ceil<std::chrono::seconds>(collection.startedAt()) + offset;
        return Json { { "id", id }, { "timestamp", OBXTimeText::iso8601(stamp) }, { "sessionID", recordSession },
            { "input", { { "encoding", "utf8" }, { "text", "prompt " + id } } },
            { "output", { { "encoding", "utf8" }, { "text", "output " + id } } } };
    }

    // Records stamped at the collection's first whole second become eligible once it has passed.
    static void waitUntilStampsArePast(const OBXSession& collection)
    {
        // The wait is under one second, the distance from the start to the next whole second.
        // Without it a record at offset 0 could still lie in the future when packaging runs, and
        // future records are not selected.
        const auto firstSecond = std::chrono::ceil<std::chrono::seconds>(collection.startedAt());
        while (OBXTimeText::now() < firstSecond)
            std::this_thread::sleep_for(20ms);
    }

    void writeStore(const fs::path& path, const std::vector<std::string>& lines)
    {
        std::string content;
        for (const auto& line : lines)
            content += line + "\n";
        writeFile(path, content);
    }

    // A usage report row an hour before the start: the metadata snapshot then knows "KNOWN".
    void reportProductSession()
    {
        // Rounded down, so the row is at least a full hour old when written. The tests call this
        // before `makeSession`.
        const auto stamp = std::chrono::floor<std::chrono::seconds>(OBXTimeText::now()) - 1h;
        writeFile(home.path() / "Library/Application Support/Corvantide/session-report.jsonl",
            Json { { "sessionID", "KNOWN" }, { "timestamp", OBXTimeText::iso8601(stamp) } }.dump() + "\n");
    }

    void enableExternalStorage(const fs::path& folder)
    {
        // Replaces the whole settings file. The path names the folder; the session looks for
        // `records.jsonl.enc` inside it.
        writeFile(home.path() / ProductPaths::recordingSettings,
            Json { { "externalStorageEnabled", true }, { "externalStoragePath", folder.string() } }.dump());
    }

    fs::path destination(const std::string& name = "package.cvdiag") const { return downloads.path() / name; }

    static std::vector<std::string> ids(const std::vector<Json>& records)
    {
        std::vector<std::string> result;
        // A record without an id yields an empty string, which keeps the result aligned with the
        // records instead of throwing.
        for (const auto& kept : records)
            result.push_back(kept.value("id", std::string()));
        return result;
    }
};

TEST_F(SavedPromptCollection, WithoutOptInNothingIsReadAndTheKeyIsNeverLoaded)
{
    auto session = makeSession(false);
    writeStore(home.path() / ProductPaths::applicationSupportStore, { sealed(record(*session, -1h, "a", "KNOWN")) });
    const auto progress = session->package(destination());
    EXPECT_EQ(progress.promptStatus, notRequested);
    EXPECT_EQ(progress.savedPromptCount, 0);
    // A count of zero could also come from an ineligible record. The untouched counter shows that
    // the session did not even ask for the key.
    EXPECT_EQ(keyLoads, 0);
    EXPECT_EQ(packageEntry(destination(), "prompt-output.jsonl"), std::nullopt);
}

TEST_F(SavedPromptCollection, WithoutAStoreTheKeyIsNeverLoaded)
{
    // External storage named but not enabled: its store is not considered.
    writeStore(elsewhere.path() / "records.jsonl.enc", { "x" });
    writeFile(home.path() / ProductPaths::recordingSettings,
        Json { { "externalStorageEnabled", false }, { "externalStoragePath", elsewhere.path().string() } }.dump());
    auto session = makeSession();
    const auto progress = session->package(destination());
    EXPECT_EQ(progress.promptStatus, noStore);
    EXPECT_EQ(progress.savedPromptCount, 0);
    EXPECT_EQ(keyLoads, 0);
    EXPECT_EQ(packageEntry(destination(), "prompt-output.jsonl"), std::nullopt);
    // The status shown to the user and the one written into the package have to agree, even when
    // no records are included.
    const Json manifest = Json::parse(packageEntry(destination(), "manifest.json").value());
    EXPECT_EQ(manifest["promptStatus"], noStore);
}

TEST_F(SavedPromptCollection, AKeyThatCannotBeHadIsReportedWithoutDetails)
{
    struct Case {
        std::function<std::optional<OBXSecureBytes>()> source;
        const char* status;
    };
    // An absent key and a failing lookup give different texts. Both exceptions end in the same
    // fixed text, so neither "secret detail" nor the error code can show up in the status, which
    // is compared in full.
    const std::vector<Case> cases = {
        { [] { return std::optional<OBXSecureBytes>(); }, keyUnavailable },
        { []() -> std::optional<OBXSecureBytes> { throw OBXError(OBXError::keychainDomain, -25308, "secret detail"); },
            lookupFailed },
        { []() -> std::optional<OBXSecureBytes> { throw std::runtime_error("anything"); }, lookupFailed },
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& item = cases[index];
        keySource = item.source;
        keyLoads = 0;
        auto session = makeSession();
        // A store has to exist, because without one the session reports `noStore` and the key
        // source under test would not be called.
        writeStore(home.path() / ProductPaths::configurationStore, { sealed(record(*session, -1h, "a", "OTHER")) });
        // One file per case, since packaging onto an existing file throws.
        const fs::path package = destination(std::to_string(index) + ".cvdiag");
        const auto progress = session->package(package);
        EXPECT_EQ(progress.promptStatus, item.status);
        EXPECT_EQ(progress.savedPromptCount, 0);
        // One request per packaging: a failed lookup is not retried.
        EXPECT_EQ(keyLoads, 1);
        EXPECT_EQ(packageEntry(package, "prompt-output.jsonl"), std::nullopt);
    }
}

TEST_F(SavedPromptCollection, SelectsEligibleRecordsAcrossTheStoresInOrder)
{
    reportProductSession();
    auto session = makeSession();
    const OBXSession& s = *session;
    // Written after the session was made, yet the record named "external" is selected below, so
    // these settings take effect at packaging time.
    enableExternalStorage(elsewhere.path());
    // Two of these six are selected: "known-before-start" through its session and "after-start"
    // through its time. Of the rest, one has an unknown session before the start, one is older
    // than 24 hours, one lies in the future, and the unsealed line counts as undecodable.
    writeStore(home.path() / ProductPaths::applicationSupportStore,
        {
            sealed(record(s, -2h, "known-before-start", "KNOWN")),
            sealed(record(s, -2h, "other-before-start", "OTHER")),
            sealed(record(s, -25h, "known-too-old", "KNOWN")),
            "not a sealed line",
            sealed(record(s, 0s, "after-start", "OTHER")),
            sealed(record(s, 1h, "future", "KNOWN")),
        });
    // The first record repeats an id already taken from the store before it and is dropped. The
    // array opens but is not a record, and the next line was sealed with another key, so both
    // count as undecodable. The last has a usable id and timestamp and is kept in spite of its odd
    // input.
    writeStore(home.path() / ProductPaths::configurationStore,
        {
            sealed(record(s, -1h, "known-before-start", "KNOWN")),
            OBXSealedStore::sealedLine("[1,2,3]", OBXSealedStore::testKey()),
            OBXSealedStore::sealedLine(record(s, -1h, "other-key", "KNOWN").dump(), OBXSealedStore::testKey(7)),
            sealed(Json { { "id", "wrong-shape" }, { "timestamp", record(s, 0s, "x")["timestamp"] },
                { "input", "a plain string" }, { "output", { { "encoding", "base64" }, { "text", "AAAA" } } } }),
        });
    writeStore(elsewhere.path() / "records.jsonl.enc", { sealed(record(s, -3h, "external", "KNOWN")) });
    waitUntilStampsArePast(s);

    const auto progress = session->package(destination());
    // One key serves all three stores.
    EXPECT_EQ(keyLoads, 1);
    EXPECT_EQ(progress.savedPromptCount, 4);
    // The three are the unsealed line, the array and the line under the other key. Duplicates and
    // ineligible records are not counted.
    EXPECT_EQ(progress.promptStatus, included(4) + " 3 records could not be decoded.");

    const auto records = jsonLines(packageEntry(destination(), "prompt-output.jsonl").value());
    EXPECT_EQ(
        ids(records), (std::vector<std::string> { "known-before-start", "after-start", "wrong-shape", "external" }));
    // Each line is the sanitised record.
    EXPECT_EQ(records[0]["input"],
        (Json { { "encoding", "utf8" }, { "text", "prompt known-before-start" }, { "truncatedByCollector", false } }));
    // An input that is a plain string instead of an object with encoding and text is left out,
    // while the record itself stays.
    EXPECT_FALSE(records[2].contains("input"));
    EXPECT_EQ(records[2]["output"], (Json { { "omitted", "Binary content is not included by this collector." } }));
    // The product session identifier is written only as this collection's hash of it.
    EXPECT_EQ(records[0]["sessionID"], OBXPrivacy::captureSessionID("KNOWN", s.id()));
    EXPECT_EQ(records[1]["sessionID"], OBXPrivacy::captureSessionID("OTHER", s.id()));

    const Json manifest = Json::parse(packageEntry(destination(), "manifest.json").value());
    EXPECT_EQ(manifest["promptRecordCount"], 4);
    EXPECT_EQ(manifest["promptStatus"], progress.promptStatus);
    const auto& files = manifest["includedFiles"];
    EXPECT_NE(std::find(files.begin(), files.end(), "prompt-output.jsonl"), files.end());
}

TEST_F(SavedPromptCollection, OnlyTheLastThreeHundredLinesOfAStoreAreOpened)
{
    reportProductSession();
    auto session = makeSession();
    // These lines cannot be opened, so trying any of them would add an undecodable count to the
    // status; the plain `included(100)` below proves they were passed over.
    std::vector<std::string> lines(100, "never opened");
    for (int index = 1; index <= 300; ++index)
        lines.push_back(
            sealed(record(*session, -2h + std::chrono::seconds(index), "r" + std::to_string(index), "KNOWN")));
    writeStore(home.path() / ProductPaths::applicationSupportStore, lines);
    // Together with the second store: 302 eligible records, of which the last 100 are kept.
    writeStore(home.path() / ProductPaths::configurationStore,
        { sealed(record(*session, -1h, "c1", "KNOWN")), sealed(record(*session, -1h + 1s, "c2", "KNOWN")) });

    const auto progress = session->package(destination());
    EXPECT_EQ(progress.savedPromptCount, 100);
    EXPECT_EQ(progress.promptStatus, included(100));
    const auto records = jsonLines(packageEntry(destination(), "prompt-output.jsonl").value());
    ASSERT_EQ(records.size(), 100u);
    // The limit of 100 applies across stores: c1 and c2 take two places, leaving 98 for the first
    // store, which are r203 to r300. Index 97 is therefore the last of them.
    EXPECT_EQ(records.front()["id"], "r203");
    EXPECT_EQ(records[97]["id"], "r300");
    EXPECT_EQ(records.back()["id"], "c2");
}

TEST_F(SavedPromptCollection, HostileStoresNeverFailPackaging)
{
    reportProductSession();
    auto session = makeSession();
    // 16,000,000 bytes of binary garbage in 160 lines, each of which fails to open.
    std::string garbage;
    // Each line is 99,999 characters and a line feed, so 160 lines make 16,000,000 bytes. The
    // formula yields values from 1 to 251 and so no zero byte.
    for (int line = 0; line < 160; ++line) {
        std::string text(99'999, '\0');
        for (std::size_t index = 0; index < text.size(); ++index)
            text[index] = static_cast<char>((index * 131 + static_cast<std::size_t>(line)) % 251 + 1);
        // A stray line feed would split the line and raise the undecodable count above 160.
        for (char& character : text)
            character = character == '\n' ? '\x7f' : character;
        garbage += text + "\n";
    }
    ASSERT_EQ(garbage.size(), 16'000'000u);
    writeFile(home.path() / ProductPaths::applicationSupportStore, garbage);
    // A directory where the second store belongs, and an external store that is a FIFO.
    fs::create_directories(home.path() / ProductPaths::configurationStore);
    enableExternalStorage(elsewhere.path());
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a session that opened it like a plain file would hang the test.
    ASSERT_EQ(mkfifo((elsewhere.path() / "records.jsonl.enc").c_str(), 0600), 0);

    const auto progress = session->package(destination());
    EXPECT_EQ(progress.savedPromptCount, 0);
    // All 160 lines are tried, being fewer than the 300 read per store. The directory and the FIFO
    // add nothing to the count.
    EXPECT_EQ(progress.promptStatus, std::string(noneEligible) + " 160 records could not be decoded.");
    EXPECT_EQ(packageEntry(destination(), "prompt-output.jsonl"), std::nullopt);
}

TEST_F(SavedPromptCollection, AStoreLinkedOutOfItsFolderIsSkippedAndAHugeRecordIsCut)
{
    reportProductSession();
    auto session = makeSession();
    // Properly sealed and of a known session, so the link is the one thing that can keep this
    // record out.
    writeStore(elsewhere.path() / "outside.enc", { sealed(record(*session, -1h, "outside", "KNOWN")) });
    // Creating a symbolic link does not create its parent folders.
    fs::create_directories((home.path() / ProductPaths::applicationSupportStore).parent_path());
    fs::create_symlink(elsewhere.path() / "outside.enc", home.path() / ProductPaths::applicationSupportStore);

    Json huge = record(*session, -1h, "huge", "KNOWN");
    huge["output"]["text"] = std::string(5'000'000, 'y');
    writeStore(home.path() / ProductPaths::configurationStore, { sealed(huge) });

    const auto progress = session->package(destination());
    // The status has no undecodable part, so a skipped store is not counted as a failed record.
    EXPECT_EQ(progress.promptStatus, included(1));
    const auto records = jsonLines(packageEntry(destination(), "prompt-output.jsonl").value());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["id"], "huge");
    // The cut applies to the text inside the record, which stays valid JSON and is marked as
    // truncated.
    EXPECT_EQ(records[0]["output"]["text"].get<std::string>().size(), 256'000u);
    EXPECT_EQ(records[0]["output"]["truncatedByCollector"], true);
}

TEST_F(SavedPromptCollection, AnEarlyReturnKeepsTheEarlierAttemptsRecords)
{
    reportProductSession();
    auto session = makeSession();
    writeStore(home.path() / ProductPaths::applicationSupportStore,
        { sealed(record(*session, -1h, "a", "KNOWN")), sealed(record(*session, -1h + 1s, "b", "KNOWN")) });
    // Packaging gathers the saved records before it fails on the occupied destination, so the
    // session already holds two of them after the exception.
    writeFile(destination("taken.cvdiag"), "taken");
    EXPECT_THROW(session->package(destination("taken.cvdiag")), OBXError);
    EXPECT_EQ(session->progress().savedPromptCount, 2);

    // The second attempt gets no key and cannot read the stores again. Its status tells of that
    // failure, while the count and the package entry still come from the first attempt.
    keySource = [] { return std::optional<OBXSecureBytes>(); };
    const auto progress = session->package(destination());
    EXPECT_EQ(progress.promptStatus, keyUnavailable);
    EXPECT_EQ(progress.savedPromptCount, 2);
    EXPECT_EQ(ids(jsonLines(packageEntry(destination(), "prompt-output.jsonl").value())),
        (std::vector<std::string> { "a", "b" }));
}

} // namespace
