// Tests of repairing invalid UTF-8, one replacement for each maximal invalid subsequence.
#include "core/support/Utf8.hpp"

#include <gtest/gtest.h>

TEST(Utf8, ReplacesEachMaximalInvalidSubsequence)
{
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const Case cases[] = {
        { "plain", "plain" }, { "caf\xC3\xA9", "caf\xC3\xA9" }, { "\xFF", replacement },
        { "a\xE2\x82", "a" + replacement }, // truncated three-byte sequence
        { "\xE2\x82(", replacement + "(" }, // truncated, then ASCII
        { "\xED\xA0\x80", replacement + replacement + replacement }, // surrogate
        { "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80" }, { "\xC0\xAF", replacement + replacement }, // overlong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OBXUtf8::decodeLossy(c.input), c.expected) << c.input;
        EXPECT_EQ(OBXUtf8::isValid(c.input), c.input == c.expected) << c.input;
    }
}
