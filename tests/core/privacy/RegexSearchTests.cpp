// Tests of the regex search: the first match's group from a start, bad patterns and absent groups.
#include "core/privacy/RegexSearch.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RegexSearch, FindsTheGroupOfTheFirstMatchAtOrAfterTheStart)
{
    static const OBXRegex pattern("\\bstatus=([0-9]+)");
    const auto text = OBXUnicode::fromUTF8("status=1 xstatus=2 status=3");
    const auto first = OBXRegexSearch::firstMatch(pattern, text, 0, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, 7);
    EXPECT_EQ(first->end, 8);
    // Starting inside "xstatus" still sees the "x" before it: no word boundary, so the next
    // match is the third one.
    const auto later = OBXRegexSearch::firstMatch(pattern, text, 10, 0);
    ASSERT_TRUE(later);
    EXPECT_EQ(text.tempSubStringBetween(later->start, later->end), icu::UnicodeString(u"status=3"));
    EXPECT_FALSE(OBXRegexSearch::firstMatch(pattern, text, 28, 0));
    EXPECT_FALSE(OBXRegexSearch::firstMatch(pattern, text, -1, 0));
}

TEST(RegexSearch, APatternThatDoesNotCompileFindsNothing)
{
    static const OBXRegex broken("([0-9]+");
    EXPECT_FALSE(broken.valid());
    EXPECT_FALSE(OBXRegexSearch::firstMatch(broken, OBXUnicode::fromUTF8("123"), 0, 0));
}

TEST(RegexSearch, AGroupThatDidNotTakePartIsAbsent)
{
    static const OBXRegex pattern("a(b)?|c");
    const auto text = OBXUnicode::fromUTF8("c");
    EXPECT_TRUE(OBXRegexSearch::firstMatch(pattern, text, 0, 0));
    EXPECT_FALSE(OBXRegexSearch::firstMatch(pattern, text, 0, 1));
    EXPECT_FALSE(OBXRegexSearch::firstMatch(pattern, text, 0, 2));
}

} // namespace
