// Tests of reading a process's stat line: parent, name and start, malformed lines, the tool's spelling.
#include "core/platform/linux/ProcessStat.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fields after the name, from the state to the start time (field 22), then a few more.
std::string statLine(std::string_view pid, std::string_view name, std::string_view parent, std::string_view start)
{
    // The seventeen fixed values after the parent fill fields 5 to 21, so the start time lands in
    // field 22. Adding or dropping one would shift it and make the tests read another number.
    return std::string(pid) + " (" + std::string(name) + ") S " + std::string(parent)
        + " 7 7 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " + std::string(start) + " 9000 200 18446744073709551615\n";
}

// The name may itself hold ")", "(" or a line feed, so only the last ")" can end it. For "python)
// S 1 (x", stopping at the first ")" would give parent 1 instead of 17.
TEST(ProcessStatTest, ReadsParentNameAndStartWhateverTheNameHolds)
{
    struct Case {
        const char* name;
        std::string command;
    };
    const Case names[] = {
        { "plain", "ollama" },
        { "blanks", "lm studio x" },
        { "parentheses that look like the end", "python) S 1 (x" },
        { "a line feed", "ssh\n1 2" },
        { "empty", "" },
    };
    for (const Case& each : names) {
        const std::string line = statLine("42", each.command, "17", "123456");
        const auto fields = OBXProcessStat::parse(line);
        ASSERT_TRUE(fields) << each.name;
        EXPECT_EQ(fields->command, each.command) << each.name;
        EXPECT_EQ(fields->parentPID, 17) << each.name;
        EXPECT_EQ(fields->startTicks, 123456u) << each.name;
    }
}

TEST(ProcessStatTest, RefusesTruncatedAndMalformedLines)
{
    // The two cuts of the whole line end at "42 (ollama)" and just before the start time, so a
    // line with 21 fields is still refused. The last number does not fit in 64 bits and must be
    // refused, not wrapped or clamped.
    const std::string whole = statLine("42", "ollama", "17", "123456");
    for (const std::string& line : { std::string(), std::string("42 (ollama"), std::string("42 ollama) S 1"),
             whole.substr(0, whole.find(") S") + 1), whole.substr(0, whole.find("123456")),
             statLine("42", "ollama", "x", "123456"), statLine("42", "ollama", "17", "-5"),
             statLine("42", "ollama", "17", "99999999999999999999999") })
        EXPECT_FALSE(OBXProcessStat::parse(line)) << line;
}

TEST(ProcessStatTest, PrintsElapsedTimeAsTheToolDoes)
{
    // Hours appear from 3600 seconds and days from 86400, and the day count is not padded. The
    // last case is 100 days plus 3661 seconds, which is one hour, one minute and one second.
    const std::pair<std::uint64_t, const char*> elapsedCases[] = { { 0, "00:00" }, { 59, "00:59" }, { 61, "01:01" },
        { 3599, "59:59" }, { 3600, "01:00:00" }, { 3723, "01:02:03" }, { 86399, "23:59:59" }, { 86400, "1-00:00:00" },
        { 100 * 86400 + 3661, "100-01:01:01" } };
    for (const auto& [seconds, text] : elapsedCases)
        EXPECT_EQ(OBXProcessStat::elapsedText(seconds), text) << seconds;
}

// The replacements a UTF-8 locale's `ps` was seen to make for names set with PR_SET_NAME.
TEST(ProcessStatTest, ReplacesWhatTheToolCannotPrint)
{
    // Bytes that are not valid UTF-8 become one "?" each, so the cut-off pair e2 82 gives two. A
    // well-formed character that cannot be printed becomes a single "?" whatever its length, as
    // the three bytes of U+2028 do. The letter after an escape must not be a hex digit, or C++
    // would read it as part of the escape.
    const std::pair<std::string, std::string> printedCases[] = {
        { "python3", "python3" },
        { "lm studio ", "lm studio " },
        { "python\tx", "python?x" },
        { "python\nx", "python?x" },
        { "python\x7fx", "python?x" },
        { "python\\x", "python\\x" },
        { "python\xff\xfe", "python??" },
        { "python\xe2\x82", "python??" },
        { "python\xe2\x82x", "python??x" },
        { "p\xed\xa0\x80", "p???" },
        { "p\xc0\xaf", "p??" },
        { "python\xc3\xa9t\xc3\xa9", "python\xc3\xa9t\xc3\xa9" },
        { "python\xc2\x85x", "python?x" },
        { "pyth\xe2\x80\xa8x", "pyth?x" },
        { "pyth\xcd\xb8x", "pyth?x" },
        { "pyth\xef\xbf\xbfx", "pyth?x" },
        { "pyth\xee\x80\x80x", "pyth\xee\x80\x80x" },
        { "pyth\xe2\x80\x8bx", "pyth\xe2\x80\x8bx" },
        { "pyth\xf0\x9f\x98\x80x", "pyth\xf0\x9f\x98\x80x" },
    };
    for (const auto& [raw, printed] : printedCases)
        EXPECT_EQ(OBXProcessStat::printableCommand(raw), printed) << raw;
}

} // namespace
