// Tests of reading the system's pretty name from os-release text, quoted and unquoted.
#include "core/platform/linux/OsRelease.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Looks up PRETTY_NAME in each text with OBXOsRelease::value and compares the result. An absent
// key and an empty value both give an empty string, so a caller cannot tell them apart by the
// result.
struct OsReleaseCase {
    const char* name;
    // A std::string, not a pointer, so that a case can hold a null byte; that case passes its
    // length, 3, explicitly.
    std::string content;
    std::string expected;
};

// Inside double quotes a backslash is dropped before a quote, backslash, dollar sign or backtick,
// but "\n" stays as two characters.
const OsReleaseCase cases[] = {
    { "double quotes", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
        "Debian GNU/Linux 12 (bookworm)" },
    { "single quotes", "PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39" },
    { "no quotes", "PRETTY_NAME=Arch\n", "Arch" },
    { "last line without a line feed", "ID=arch\nPRETTY_NAME=\"Arch Linux\"", "Arch Linux" },
    { "escapes inside double quotes", R"(PRETTY_NAME="Say \"hi\" \\ \$HOME \`x\` \n")", R"(Say "hi" \ $HOME `x` \n)" },
    { "no escapes inside single quotes", R"(PRETTY_NAME='a \" b')", R"(a \" b)" },
    { "unmatched quotes kept", "PRETTY_NAME=\"Debian\n", "\"Debian" },
    { "a longer key is not the key", "PRETTY_NAME_EXTRA=x\nPRETTY_NAME=y\n", "y" },
    { "a comment is not an assignment", "#PRETTY_NAME=\"old\"\nPRETTY_NAME=\"new\"\n", "new" },
    { "the first assignment counts", "PRETTY_NAME=first\nPRETTY_NAME=second\n", "first" },
    { "an empty value", "PRETTY_NAME=\n", "" },
    { "empty quotes", "PRETTY_NAME=\"\"\n", "" },
    { "absent", "NAME=Debian\n", "" },
    { "empty file", "", "" },
    { "binary around the line", std::string("\0\xff\n", 3) + "PRETTY_NAME=ok\n\x01", "ok" },
};

TEST(OsRelease, ReadsThePrettyNameAsTheFormatDefinesIt)
{
    for (const auto& testCase : cases)
        EXPECT_EQ(OBXOsRelease::value(testCase.content, "PRETTY_NAME"), testCase.expected) << testCase.name;
}

} // namespace
