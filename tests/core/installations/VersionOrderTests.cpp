// Tests of the version order, which compares runs of digits as numbers.
#include "core/installations/VersionOrder.hpp"

#include <gtest/gtest.h>

// Compares each pair in both orders, so the sign must flip when the arguments are swapped. The
// pairs also place a longer text after its prefix and letters after digits.
TEST(VersionOrder, ComparesRunsOfDigitsAsNumbers)
{
    struct Case {
        const char* greater;
        const char* smaller;
    };
    // The 30-digit run does not fit in a 64-bit integer, yet must still compare by value.
    for (const Case& testCase :
        std::initializer_list<Case> { { "2.10", "2.9" }, { "2.9", "2.0" }, { "1.10", "1.9" }, { "10", "9" },
            { "2.0.1", "2.0" }, { "2.0b", "2.0" }, { "2.0b2", "2.0b1" }, { "2.0b10", "2.0b9" }, { "b", "a" },
            { "a", "9" }, { "123456789012345678901234567890", "99999999999999999999" }, { "1.0", "" } }) {
        EXPECT_TRUE(OBXVersionOrder::compare(testCase.greater, testCase.smaller) > 0)
            << testCase.greater << " > " << testCase.smaller;
        EXPECT_TRUE(OBXVersionOrder::compare(testCase.smaller, testCase.greater) < 0)
            << testCase.smaller << " < " << testCase.greater;
    }
    EXPECT_TRUE(OBXVersionOrder::compare("2.10", "2.10") == 0);
    // Leading zeros do not count, so different texts can compare as equal.
    EXPECT_TRUE(OBXVersionOrder::compare("2.010", "2.10") == 0);
    EXPECT_TRUE(OBXVersionOrder::compare("", "") == 0);
}
