// Tests of time texts, the configured time zone and UUID text.
#include "core/support/TimeText.hpp"
#include "core/support/TimeZone.hpp"
#include "core/support/UUID.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace std::chrono;

TEST(TimeText, FormatsWholeSecondsAndMilliseconds)
{
    const OBXTime instant = OBXTime { sys_days { 2026y / 3 / 4 } } + 5h + 6min + 7s + 250ms;
    EXPECT_EQ(OBXTimeText::iso8601(instant), "2026-03-04T05:06:07Z");
    EXPECT_EQ(OBXTimeText::iso8601Milliseconds(instant), "2026-03-04T05:06:07.250Z");
}

TEST(TimeText, InternetDateTimeWithoutFraction)
{
    const OBXTime expected = OBXTime { sys_days { 2026y / 3 / 4 } } + 5h + 6min + 7s;
    EXPECT_EQ(OBXTimeText::parseInternetDateTime("2026-03-04T05:06:07Z"), expected);
    EXPECT_EQ(OBXTimeText::parseInternetDateTime("2026-03-04T07:36:07+02:30"), expected);
    EXPECT_EQ(OBXTimeText::parseInternetDateTime("2026-03-04T04:06:07-01:00"), expected);
    for (const char* refused :
        { "2026-03-04T05:06:07.250Z", "2026-03-04", "2026-03-04T05:06:07", "2026-02-30T00:00:00Z",
            "2026-03-04T24:00:00Z", "2026-03-04 05:06:07Z", "2026-03-04T05:06:07+0200", "2026-03-04T05:06:07Zx", "" })
        EXPECT_FALSE(OBXTimeText::parseInternetDateTime(refused).has_value()) << refused;
}

TEST(TimeText, InternetDateTimeWithFraction)
{
    const OBXTime expected = OBXTime { sys_days { 2026y / 3 / 4 } } + 5h + 6min + 7s + 250ms;
    EXPECT_EQ(OBXTimeText::parseInternetDateTimeWithFraction("2026-03-04T05:06:07.250Z"), expected);
    EXPECT_EQ(OBXTimeText::parseInternetDateTimeWithFraction("2026-03-04T05:06:07.25Z"), expected);
    EXPECT_EQ(OBXTimeText::parseInternetDateTimeWithFraction("2026-03-04T05:06:07.250999Z"), expected);
    EXPECT_FALSE(OBXTimeText::parseInternetDateTimeWithFraction("2026-03-04T05:06:07Z").has_value());
    EXPECT_FALSE(OBXTimeText::parseInternetDateTimeWithFraction("2026-03-04T05:06:07.Z").has_value());
}

TEST(TimeZone, ReportsTheConfiguredZone)
{
    setenv("TZ", "Asia/Kolkata", 1);
    EXPECT_EQ(OBXTimeZone::currentIdentifier(), "Asia/Kolkata");
    EXPECT_EQ(OBXTimeZone::utcOffsetSeconds(OBXTimeText::now()), 19800);
    unsetenv("TZ");
}

TEST(UUID, CanonicalUpperCaseTextAndFreshValues)
{
    const OBXUUID first = OBXUUID::random();
    EXPECT_TRUE(std::regex_match(
        first.text(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_NE(first, OBXUUID::random());
}
