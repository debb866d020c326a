// Tests of choosing saved prompt stores and records: the stores, their last lines, the window, the status.
#include "ProductPaths.hpp"
#include "core/collection/readers/SavedPromptSelection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path home = "/home/user";
const fs::path applicationSupportStore = home / ProductPaths::applicationSupportStore;
const fs::path configurationStore = home / ProductPaths::configurationStore;

TEST(SavedPromptStores, TheTwoFixedStoresComeFirstAndTheExternalOneOnlyWhenEnabled)
{
    const std::vector<fs::path> fixed { applicationSupportStore, configurationStore };
    EXPECT_EQ(OBXSavedPrompts::candidateStores(home, std::nullopt), fixed);

    auto withExternal = fixed;
    // The setting names a folder, and the file name `records.jsonl.enc` is appended to it.
    withExternal.push_back("/Volumes/Records/corvantide/records.jsonl.enc");
    EXPECT_EQ(OBXSavedPrompts::candidateStores(
                  home, R"({"externalStorageEnabled":true,"externalStoragePath":"/Volumes/Records/corvantide"})"),
        withExternal);

    // Taken exactly as written: no tilde expansion.
    auto withTilde = fixed;
    withTilde.push_back("~/records/records.jsonl.enc");
    EXPECT_EQ(
        OBXSavedPrompts::candidateStores(home, R"({"externalStorageEnabled":true,"externalStoragePath":"~/records"})"),
        withTilde);

    // Each of these must leave just the two fixed stores. The switch has to be a real JSON true,
    // not "true" or 1, and the path a string without a zero character. An array around the
    // settings, a missing closing brace and bytes that are not JSON count as no settings at all,
    // not as an error.
    for (const std::string_view settings : std::initializer_list<std::string_view> {
             R"({"externalStorageEnabled":false,"externalStoragePath":"/ext"})",
             R"({"externalStorageEnabled":"true","externalStoragePath":"/ext"})",
             R"({"externalStorageEnabled":1,"externalStoragePath":"/ext"})",
             R"({"externalStorageEnabled":true})",
             R"({"externalStorageEnabled":true,"externalStoragePath":["/ext"]})",
             R"({"externalStorageEnabled":true,"externalStoragePath":"/ext\u0000/x"})",
             R"([{"externalStorageEnabled":true,"externalStoragePath":"/ext"}])",
             R"({"externalStorageEnabled":true,"externalStoragePath":"/ext")",
             "\xff\xfe garbage",
         })
        EXPECT_EQ(OBXSavedPrompts::candidateStores(home, Bytes(settings)), fixed) << settings;
}

TEST(SavedPromptStores, AStoreOutsideTheHomeDirectoryIsReadWithinItsOwnFolder)
{
    EXPECT_EQ(OBXSavedPrompts::requiredParent(applicationSupportStore, home), home);
    // The home directory comes back as it was passed, trailing slash included.
    EXPECT_EQ(OBXSavedPrompts::requiredParent(configurationStore, "/home/user/"), "/home/user/");
    EXPECT_EQ(OBXSavedPrompts::requiredParent("/Volumes/Records/records.jsonl.enc", home), "/Volumes/Records");
    // A sibling whose name merely starts with the home directory's name is outside it.
    EXPECT_EQ(OBXSavedPrompts::requiredParent("/home/username/records.jsonl.enc", home), "/home/username");
}

TEST(SavedPromptStores, OnlyTheLastNonEmptyLinesAreKept)
{
    using Lines = std::vector<std::string_view>;
    // Empty lines are dropped before counting. Were they counted, the last two lines here would
    // not be b and c.
    EXPECT_EQ(OBXSavedPrompts::lastLines("a\n\nb\n\nc\n\n", 2), (Lines { "b", "c" }));
    EXPECT_EQ(OBXSavedPrompts::lastLines("a\nb", 5), (Lines { "a", "b" }));
    // Lines are split at the line feed alone, so a carriage return stays part of its line.
    EXPECT_EQ(OBXSavedPrompts::lastLines("a\r\nb\r\n", 5), (Lines { "a\r", "b\r" }));
    EXPECT_EQ(OBXSavedPrompts::lastLines("", 5), Lines {});
    EXPECT_EQ(OBXSavedPrompts::lastLines("\n\n\n", 5), Lines {});
    EXPECT_EQ(OBXSavedPrompts::lastLines("one", 0), Lines {});

    // 400 lines with room for 300 leave 101 to 400, in file order. The result holds views of the
    // text, so `store` must stay alive while they are read.
    std::string store;
    for (int line = 1; line <= 400; ++line)
        store += std::to_string(line) + "\n";
    const auto kept = OBXSavedPrompts::lastLines(store, OBXSavedPrompts::linesPerStore);
    ASSERT_EQ(kept.size(), 300u);
    EXPECT_EQ(kept.front(), "101");
    EXPECT_EQ(kept.back(), "400");
}

TEST(SavedPromptStatus, TellsHowManyWereIncludedAndHowManyCouldNotBeDecoded)
{
    // The sentence about undecodable records appears only when their count is above zero, whether
    // or not records were included.
    EXPECT_EQ(OBXSavedPrompts::statusText(1, 0),
        "Included 1 saved records from the most recent/reproduced sessions, within 24 hours.");
    EXPECT_EQ(OBXSavedPrompts::statusText(5, 2),
        "Included 5 saved records from the most recent/reproduced sessions, within 24 hours. 2 records could not "
        "be decoded.");
    EXPECT_EQ(OBXSavedPrompts::statusText(0, 0),
        "No eligible saved records were available for the selected/reproduced sessions. Recording preferences were "
        "unchanged.");
    EXPECT_EQ(OBXSavedPrompts::statusText(0, 3),
        "No eligible saved records were available for the selected/reproduced sessions. Recording preferences were "
        "unchanged. 3 records could not be decoded.");
}

// Holds a selection with fixed times, so the results do not depend on the clock. Members are
// initialised in the order they are declared: `now` needs `startedAt`, and `selection` needs all
// three values above it.
class SavedPromptSelection : public ::testing::Test {
protected:
    // Started at 12:00:00.500; packaged an hour later.
    const OBXTime startedAt = OBXTimeText::parseInternetDateTime("2026-03-04T12:00:00Z").value() + 500ms;
    const OBXTime now = startedAt + 1h;
    const std::set<std::string> sessionIDs { "KNOWN" };
    OBXSavedPromptSelection selection { startedAt, now, sessionIDs };

    // An empty id or a null session leaves that member out altogether. A null timestamp is stored
    // as null, so a test that wants it missing has to erase it.
    static Json record(const std::string& id, Json timestamp, Json sessionID = nullptr)
    {
        Json value { { "timestamp", std::move(timestamp) } };
        if (!id.empty())
            value["id"] = id;
        if (!sessionID.is_null())
            value["sessionID"] = std::move(sessionID);
        return value;
    }

    // The record as the collection hands it over: its text and its key members.
    void consider(const Json& record)
    {
        const std::string text = record.dump();
        selection.consider(keyReader.read(text).value(), text);
    }

    std::vector<Json> selectedRecords() const
    {
        std::vector<Json> records;
        for (const auto& kept : selection.selected())
            records.push_back(Json::parse(kept));
        return records;
    }

    // Records without an id show up as "(no id)", so they still fail a comparison visibly instead
    // of vanishing.
    std::vector<std::string> selectedIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& kept : selectedRecords())
            ids.push_back(kept.value("id", std::string("(no id)")));
        return ids;
    }

    // Picks out just the members the selection decides by; the full text travels beside them and
    // is what gets kept.
    OBXJsonMembers keyReader { { OBXSavedPrompts::keyMembers.begin(), OBXSavedPrompts::keyMembers.end() } };
};

TEST_F(SavedPromptSelection, KeepsRecordsOfTheWindowThatBelongToTheDiagnosedPeriodOrSessions)
{
    struct Case {
        std::string id;
        Json timestamp;
        Json sessionID;
        bool selected;
    };
    // The half second in the start makes the limits visible. 12:00:00 is before the start and
    // 12:00:01 after it, and the window opens 24 hours before the start, not before packaging, so
    // 12:00:01 on the previous day is in and 12:00:00 is out. 13:00:00 is not yet past the
    // packaging time of 13:00:00.500, but 13:00:01 is. 14:30 at +02:00 means 12:30 UTC. Fractions,
    // bare dates and numbers are refused as timestamps even for a known session.
    const std::vector<Case> cases = {
        { "after-start-other-session", "2026-03-04T12:30:00Z", "OTHER", true },
        { "after-start-no-session", "2026-03-04T12:30:00Z", nullptr, true },
        { "after-start-numeric-session", "2026-03-04T12:30:00Z", 7, true },
        { "two-hours-before-known", "2026-03-04T10:00:00Z", "KNOWN", true },
        { "two-hours-before-other", "2026-03-04T10:00:00Z", "OTHER", false },
        { "before-start-within-second", "2026-03-04T12:00:00Z", "OTHER", false },
        { "window-opens-known", "2026-03-03T12:00:01Z", "KNOWN", true },
        { "before-window-known", "2026-03-03T12:00:00Z", "KNOWN", false },
        { "twenty-five-hours-before-known", "2026-03-03T11:00:00Z", "KNOWN", false },
        { "at-packaging-time", "2026-03-04T13:00:00Z", nullptr, true },
        { "future", "2026-03-04T13:00:01Z", "KNOWN", false },
        { "offset-form", "2026-03-04T14:30:00+02:00", nullptr, true },
        { "fraction", "2026-03-04T12:30:00.250Z", "KNOWN", false },
        { "date-only", "2026-03-04", "KNOWN", false },
        { "numeric-timestamp", 1772625600, "KNOWN", false },
        { "no-timestamp", nullptr, "KNOWN", false },
    };
    std::vector<std::string> expected;
    for (const auto& item : cases) {
        Json value = record(item.id, item.timestamp, item.sessionID);
        // Turns the null written by `record` into a member that is really absent.
        if (item.timestamp.is_null())
            value.erase("timestamp");
        consider(value);
        if (item.selected)
            expected.push_back(item.id);
    }
    EXPECT_EQ(selectedIDs(), expected);
    // A record refused for its timestamp was still readable, so it does not count as undecodable.
    EXPECT_EQ(selection.undecodable(), 0);
}

TEST_F(SavedPromptSelection, DropsLaterRecordsWithTheSameIdOrTimestamp)
{
    // The first record with an id wins, even though the second has a later time.
    consider(record("first", "2026-03-04T12:10:00Z"));
    consider(record("first", "2026-03-04T12:20:00Z"));
    // Without an id the timestamp text is the key, also when the id is not a string.
    consider(record("", "2026-03-04T12:30:00Z"));
    // An id of 5 is not a string, so this record falls back to its timestamp text, meets the key
    // of the record before it and is dropped.
    Json numericID = record("", "2026-03-04T12:30:00Z");
    numericID["id"] = 5;
    consider(numericID);
    // The same instant as 12:30 UTC, but the key is the text as written, so this one is kept.
    consider(record("", "2026-03-04T14:30:00+02:00"));
    // An ineligible duplicate does not take the key from a later eligible one.
    consider(record("late", "2026-03-04T10:00:00Z", "OTHER"));
    consider(record("late", "2026-03-04T12:40:00Z"));

    const auto selected = selectedRecords();
    // Seven records went in. Dropped are the second "first", the numeric id and the early "late".
    ASSERT_EQ(selected.size(), 4u);
    EXPECT_EQ(selected[0]["timestamp"], "2026-03-04T12:10:00Z");
    EXPECT_EQ(selected[1]["timestamp"], "2026-03-04T12:30:00Z");
    EXPECT_FALSE(selected[1].contains("id"));
    EXPECT_EQ(selected[2]["timestamp"], "2026-03-04T14:30:00+02:00");
    EXPECT_EQ(selected[3]["timestamp"], "2026-03-04T12:40:00Z");
}

TEST_F(SavedPromptSelection, KeepsTheLastHundredAndStillRemembersTheDroppedOnes)
{
    // All share one timestamp and still count as different, because the timestamp is a key only
    // for records without a string id.
    for (int index = 1; index <= 120; ++index)
        consider(record("r" + std::to_string(index), "2026-03-04T12:10:00Z"));
    // r5 was pushed out when the later ones arrived, but its id is still remembered. If it were
    // accepted again, the list would run from r22 to r5 instead of r21 to r120.
    consider(record("r5", "2026-03-04T12:10:00Z"));
    selection.countUndecodable();
    selection.countUndecodable();

    const auto ids = selectedIDs();
    ASSERT_EQ(ids.size(), 100u);
    EXPECT_EQ(ids.front(), "r21");
    EXPECT_EQ(ids.back(), "r120");
    EXPECT_EQ(selection.undecodable(), 2);
}

} // namespace
