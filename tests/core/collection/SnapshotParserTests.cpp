// Tests of the snapshot readers: process and listener lists, installed versions, text fields and lines.
#include "core/collection/readers/InstalledVersions.hpp"
#include "core/collection/readers/LaunchRecords.hpp"
#include "core/collection/readers/ListenerList.hpp"
#include "core/collection/readers/ProcessList.hpp"
#include "core/collection/readers/TextFields.hpp"
#include "core/collection/readers/TextLines.hpp"
#include "core/collection/readers/UsageReport.hpp"
#include "core/collection/snapshots/OwnershipRecord.hpp"
#include "core/support/Json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The readers are fed literal text or property list bytes, with no session or disk involved, and
// their records and JSON documents are compared with exact expected values. Process parsing comes
// first because the listener reader takes its result: a listener is kept and named through the
// process record with the same identifier. These three processes are that shared input. The
// remaining tests cover application version records and the small text helpers for numbers, ports,
// lines and identifiers.
std::vector<OBXProcessRecord> sampleProcesses()
{
    return OBXProcessList::parse("  123     1    01:02:03 /Applications/LM Studio.app/Contents/MacOS/LM Studio\n"
                                 "  200     1       05:12 /usr/sbin/sshd\n"
                                 "  300   200  2-01:02:03 ollama\n");
}

TEST(ProcessListTest, ParsesTheFourColumnsKeepingSpacesInTheCommand)
{
    const auto processes = sampleProcesses();
    ASSERT_EQ(processes.size(), 3u);
    // The command is everything after the third column, cut to its last path component, so the
    // space in the name survives while the folders go.
    EXPECT_EQ(processes[0], (OBXProcessRecord { 123, 1, "01:02:03", "LM Studio" }));
    EXPECT_EQ(processes[1], (OBXProcessRecord { 200, 1, "05:12", "sshd" }));
    EXPECT_EQ(processes[2], (OBXProcessRecord { 300, 200, "2-01:02:03", "ollama" }));
}

TEST(ProcessListTest, SkipsMalformedAndIrrelevantLines)
{
    const std::vector<std::string> skipped = {
        "12 1 00:01", // three fields
        "12 1 00:01 ", // nothing after the third field's blank
        "x12 1 00:01 ollama", // pid not a number
        "12 1.5 00:01 ollama", // parent not an integer
        "99999999999999999999 1 00:01 ollama", // out of range
        "12 1 00:01 /usr/bin/perl", // not relevant
        "12 1 00:01 /opt/ollama/bin/serve", // only the last component counts
        "12 1 00:01 ruby-python", // prefix test, not a search
    };
    // Each line is parsed alone, so a failure names the one line that was wrongly accepted.
    for (const std::string& line : skipped)
        EXPECT_TRUE(OBXProcessList::parse(line + "\n").empty()) << line;
}

TEST(ProcessListTest, ReadsSignsPathsAndLineEndsAsTheListerWrites)
{
    // One leading sign is accepted, a trailing slash does not empty the name, and blank lines are
    // skipped.
    const auto processes = OBXProcessList::parse("+12 -1 00:01 /opt/Ollama/\n\n\n13 1 00:02 python3\r\n");
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0], (OBXProcessRecord { 12, -1, "00:01", "Ollama" }));
    // A carriage return belongs to the command name; the prefix still matches.
    EXPECT_EQ(processes[1].executable, "python3\r");
    EXPECT_TRUE(OBXProcessList::parse("+-12 1 00:01 ollama\n").empty());
}

TEST(ProcessListTest, CutsExecutableNamesToEightyCharacters)
{
    // Ten letters and 90 fillers make 100 characters, of which the first 80 stay.
    const std::string longName = "corvantide" + std::string(90, 'x');
    const auto processes = OBXProcessList::parse("1 0 00:01 /Applications/" + longName + "\n");
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_EQ(processes[0].executable, longName.substr(0, 80));

    // Characters, not bytes: "é" written as e and a combining accent is one character.
    std::string accented = "python";
    // With the six letters of the prefix this makes 86 characters, six over the limit.
    for (int index = 0; index < 80; ++index)
        accented += "e\xCC\x81";
    const auto combined = OBXProcessList::parse("1 0 00:01 " + accented + "\n");
    ASSERT_EQ(combined.size(), 1u);
    // Six plain characters leave room for 74 accented ones of three bytes each, so 228 bytes
    // remain. Counting bytes or code points would cut earlier and could split a letter from its
    // accent.
    EXPECT_EQ(combined[0].executable, accented.substr(0, 6 + 74 * 3));
}

TEST(ProcessListTest, RelevanceIsACaseInsensitivePrefixTest)
{
    for (const char* name : { "Corvantide", "corvantide-proxy", "OpenCode", "ollama", "llama-server", "LM Studio",
             "omlx", "Python", "python3.12", "sshd", "ssh", "Xcode", "XCODEBUILD" })
        EXPECT_TRUE(OBXProcessList::isRelevant(name)) << name;
    // Near misses: a name shorter than the prefix, a prefix found only in the middle, a missing
    // space, and a full-width letter that must not be folded to its ASCII form.
    for (const char* name : { "", "perl", "lmstudio", "node", "corvant", "my-ollama", "Ｐython" })
        EXPECT_FALSE(OBXProcessList::isRelevant(name)) << name;
}

TEST(ProcessListTest, DocumentHoldsStatusAndRecords)
{
    const Json document = OBXProcessList::document(0, sampleProcesses());
    EXPECT_EQ(document["commandStatus"], 0);
    ASSERT_EQ(document["processes"].size(), 3u);
    EXPECT_EQ(document["processes"][0],
        Json::parse(R"({"pid":123,"parentPID":1,"elapsed":"01:02:03","executable":"LM Studio"})"));
    // A failed command still gives an empty array, so a reader of the document finds the key in
    // either case.
    EXPECT_EQ(OBXProcessList::document(-1, {}), Json::parse(R"({"commandStatus":-1,"processes":[]})"));
}

TEST(ListenerListTest, FollowsTheCurrentProcessAndKeepsOneRecordPerSocket)
{
    // A p line selects the process for the n lines after it. Ports 1, 3000, 4000 and 4001 have no
    // listed process to belong to and are dropped. Under 300, the lines with 70000, http, -1 or no
    // port at all are skipped without ending the process's block.
    const auto listeners = OBXListenerList::parse("n127.0.0.1:1\n" // before any process
                                                  "p123\ncLM Studio\nf12\nn127.0.0.1:1234\nn[::1]:1234\n"
                                                  "p999\ncnode\nn*:3000\n" // not a relevant process
                                                  "px\nn*:4000\n" // identifier that does not parse
                                                  "p\nn*:4001\n"
                                                  "p300\nn*:11434\nn[::1]:8080\nn*:70000\nn*:http\nn*:-1\nn*\n",
        sampleProcesses());
    // Port 1234 appears twice because the IPv4 and IPv6 sockets each give a record, and equal
    // records are not merged. The name comes from the process list: 300 has no c line and is still
    // called ollama.
    const std::vector<OBXListenerRecord> expected = {
        { "LM Studio", 123, 1234 },
        { "LM Studio", 123, 1234 },
        { "ollama", 300, 11434 },
        { "ollama", 300, 8080 },
    };
    EXPECT_EQ(listeners, expected);
}

TEST(ListenerListTest, TakesTheLastNonEmptyPieceAsThePort)
{
    const auto processes = sampleProcesses();
    // The text splits at colons and the empty pieces at the end are passed over, which leaves 22.
    EXPECT_EQ(
        OBXListenerList::parse("p200\nn*:22::\n", processes), (std::vector<OBXListenerRecord> { { "sshd", 200, 22 } }));
    EXPECT_EQ(OBXListenerList::parse("p200\nn*:65535\n", processes).size(), 1u);
    EXPECT_TRUE(OBXListenerList::parse("p200\nn*:65536\n", processes).empty());
    // The carriage return stays attached to the digits, so the piece is no longer a number.
    EXPECT_TRUE(OBXListenerList::parse("p200\nn*:22\r\n", processes).empty());
    // Of two records with one identifier, the first names the listener.
    const auto twice = OBXProcessList::parse("5 1 00:01 ollama\n5 1 00:01 python\n");
    EXPECT_EQ(OBXListenerList::parse("p5\nn*:1\n", twice), (std::vector<OBXListenerRecord> { { "ollama", 5, 1 } }));
}

TEST(ListenerListTest, DocumentAndOwnershipRecordLeaveOutElapsedTimes)
{
    const auto processes = sampleProcesses();
    const auto listeners = OBXListenerList::parse("p300\nn*:11434\n", processes);
    // A nonzero command status is recorded beside the listeners and does not discard them.
    EXPECT_EQ(OBXListenerList::document(1, listeners),
        Json::parse(R"({"commandStatus":1,"listeners":[{"executable":"ollama","pid":300,"port":11434}]})"));

    const Json ownership = OBXOwnershipRecord::make(0, 1, processes, listeners);
    // Comparing the compact text, not parsed values, also fixes the sorted key order and shows
    // that no elapsed time slips in.
    EXPECT_EQ(OBXJson::compact(ownership),
        R"({"listenerStatus":1,"listeners":[{"executable":"ollama","pid":300,"port":11434}],"processStatus":0,)"
        R"("processes":[{"executable":"LM Studio","parentPID":1,"pid":123},{"executable":"sshd","parentPID":1,"pid":200},)"
        R"({"executable":"ollama","parentPID":200,"pid":300}]})");

    // Elapsed time grows between two looks at the same process. The record must stay equal
    // regardless, or every sample would seem to show a change of ownership.
    auto later = processes;
    later[0].elapsed = "01:02:33";
    EXPECT_EQ(OBXOwnershipRecord::make(0, 1, later, listeners), ownership);
}

// Made by Python's plistlib, independently of the reader under test.
const std::string binaryInfo = "bplist00\xd4\x01\x02\x03\x04\x05\x06\x07\x08\x5c"
                               "CFBundleName_\x10\x1a"
                               "CFBundleShortVersionString_\x10\x0f"
                               "CFBundleVersion\x5c"
                               "DTXcodeBuildUXcodeT16.2U23507X16C5032a\x08\x11\x1e\x3b\x4d\x5a\x60\x65\x6b"
                               "\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00"
                               "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x74"s;

TEST(InstalledVersionsTest, ReadsBinaryAndXmlPropertyLists)
{
    // The bytes contain zeros, so the literal needs its s suffix. Without it the string would end
    // at the first zero, and this check would catch that.
    ASSERT_EQ(binaryInfo.size(), 157u);
    // CFBundleName is present in the bytes but left out of the record, which holds the folder name
    // and the three version keys.
    EXPECT_EQ(OBXInstalledVersions::record("Xcode.app", binaryInfo),
        Json::parse(R"({"application":"Xcode.app","CFBundleShortVersionString":"16.2","CFBundleVersion":"23507",)"
                    R"("DTXcodeBuild":"16C5032a"})"));

    // A value that is an integer, or a string that is not admitted, costs only its own key. The
    // short version is still recorded.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>1.4.0</string>
<key>CFBundleVersion</key><integer>140</integer>
<key>DTXcodeBuild</key><string>bad=value</string>
</dict></plist>)";
    EXPECT_EQ(OBXInstalledVersions::record("Corvantide.app", xml),
        Json::parse(R"({"application":"Corvantide.app","CFBundleShortVersionString":"1.4.0"})"));
}

TEST(InstalledVersionsTest, FolderNamesPassTheIdentifierAdmission)
{
    const std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>
<key>CFBundleShortVersionString</key><string>16.3</string></dict></plist>)";
    // A key-like part of the folder name is replaced and the rest kept, whereas the two names
    // below, one with an assignment and one with a non-ASCII letter, lose the whole record.
    EXPECT_EQ(OBXInstalledVersions::record("Xcode sk-abcdefghijkl.app", xml),
        Json::parse(R"({"application":"Xcode [REDACTED_KEY].app","CFBundleShortVersionString":"16.3"})"));
    EXPECT_FALSE(OBXInstalledVersions::record("Xcode token=abc.app", xml).has_value());
    EXPECT_FALSE(OBXInstalledVersions::record("Xcode \xC3\xA9.app", xml).has_value());
}

TEST(InstalledVersionsTest, RefusesWhatIsNotADictionaryPropertyList)
{
    // The cases run from empty and plain text to an array at the root, XML cut inside a string, a
    // binary list without its trailer, and stray bytes. Each must give no record, not an
    // exception.
    const std::vector<std::string> refused = {
        "",
        "not a property list",
        R"(<?xml version="1.0"?><plist version="1.0"><array><string>1</string></array></plist>)",
        R"(<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleVersion</key><string>1)",
        binaryInfo.substr(0, 100),
        "\xff\xfe\x00\x01garbage"s,
    };
    for (const std::string& bytes : refused)
        EXPECT_FALSE(OBXInstalledVersions::record("Xcode.app", bytes).has_value()) << bytes;
}

TEST(InstalledVersionsTest, MatchesTheProductAndXcodeBundlesOnly)
{
    // Xcode bundles match by their start and the .app ending, so beta and numbered copies count.
    // The product matches by its exact name only, and letter case matters for both.
    for (const char* name : { "Corvantide.app", "Xcode.app", "Xcode-beta.app", "Xcode 16.app", "Xcode.old.app" })
        EXPECT_TRUE(OBXInstalledVersions::isVersionedBundle(name)) << name;
    for (const char* name : { "xcode.app", "Xcode.dmg", "Xcode.app.zip", "Xcode", "Xcode.APP", "Corvantide-beta.app",
             "corvantide.app", "Safari.app" })
        EXPECT_FALSE(OBXInstalledVersions::isVersionedBundle(name)) << name;
}

TEST(TextFieldsTest, DecimalIntegersAndPorts)
{
    EXPECT_EQ(OBXTextFields::decimalInteger("42"), 42);
    EXPECT_EQ(OBXTextFields::decimalInteger("-7"), -7);
    EXPECT_EQ(OBXTextFields::decimalInteger("+7"), 7);
    // The whole text must be the number: one optional sign, then at least one decimal digit, with
    // no blanks around it.
    for (const char* text : { "", "+", "-", " 1", "1 ", "1a", "0x10", "++1", "+-1" })
        EXPECT_FALSE(OBXTextFields::decimalInteger(text).has_value()) << text;
    EXPECT_EQ(OBXTextFields::port("0"), 0);
    EXPECT_EQ(OBXTextFields::port("+443"), 443);
    // A minus sign is refused even for zero, although a plus sign is accepted. 65535 is the
    // highest port.
    for (const char* text : { "65536", "-1", "-0", "", "8080 " })
        EXPECT_FALSE(OBXTextFields::port(text).has_value()) << text;
}

TEST(TextLinesTest, SplitsAtLineFeedsAndKeepsTheLastLines)
{
    // Empty lines are dropped, but a carriage return stays with its line.
    EXPECT_EQ(OBXTextLines::split("a\n\nb\r\n\nc"), (std::vector<std::string_view> { "a", "b\r", "c" }));
    // The final line feed does not count as a line, so the last two are 3 and the invalid byte,
    // which comes back as the three-byte replacement character.
    EXPECT_EQ(OBXTextLines::lastLines("1\n2\n3\n\xff\n", 2), (std::vector<std::string> { "3", "\xEF\xBF\xBD" }));
    // No records still give one line feed, not an empty text.
    EXPECT_EQ(OBXTextLines::jsonLines({}), "\n");
    const std::vector<Json> records = { Json::parse(R"({"b":1,"a":"x/y"})"), Json::parse("[]") };
    // Keys are sorted and the slash is escaped, with one record per line.
    EXPECT_EQ(OBXTextLines::jsonLines(records), "{\"a\":\"x\\/y\",\"b\":1}\n[]\n");
}

TEST(UsageReportTest, RecognisesUUIDText)
{
    EXPECT_TRUE(OBXUsageReport::isUUIDText("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_TRUE(OBXUsageReport::isUUIDText("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // Refused are text without hyphens, one digit too few, a letter beyond F, surrounding braces
    // and free text. Upper and lower case digits both pass above.
    for (const char* text : { "", "0F8FAD5BD9CB469FA16570867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950",
             "0F8FAD5B-D9CB-469F-A165-70867728950G", "{0F8FAD5B-D9CB-469F-A165-70867728950E}", "session-1" })
        EXPECT_FALSE(OBXUsageReport::isUUIDText(text)) << text;
}

} // namespace
