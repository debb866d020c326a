// Tests of the package's name: the local date and time and an independent six-character suffix.
#include "controller/PackageName.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

// Sets the process's time zone for one scope and puts the earlier one back, so other tests are not
// affected.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const char* zone)
    {
        if (const char* current = std::getenv("TZ"))
            saved_ = current;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalTimeZone()
    {
        // An unset TZ differs from an empty one, so it is removed again instead of being set to an
        // empty text.
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

OBXTime instant(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    using namespace std::chrono;
    // The given fields are read as UTC, whatever zone is set.
    return time_point_cast<milliseconds>(sys_days(std::chrono::year(year) / std::chrono::month(month) / day)
        + hours(hour) + minutes(minute) + seconds(second));
}

} // namespace

TEST(PackageNameTests, NamesTheLocalDateAndTimeAndASixCharacterSuffix)
{
    // Tokyo is nine hours ahead of UTC: 20:06:07 on 4 March becomes 05:06:07 on 5 March, so a name
    // made from UTC would differ in both date and hour.
    LocalTimeZone zone("Asia/Tokyo");
    const std::string name = OBXPackageName::make(instant(2026, 3, 4, 20, 6, 7));
    // 15 for the prefix, 8 + 1 + 6 + 1 for date and time with their hyphens, 6 for the suffix and
    // 7 for the extension.
    EXPECT_EQ(name.size(), 44U);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Corvantide-OBX-20260305-050607-[0-9A-F]{6}\.cvdiag)"))) << name;
}

TEST(PackageNameTests, TwoNamesOfTheSameSecondCarryIndependentSuffixes)
{
    const OBXTime now = instant(2026, 1, 2, 3, 4, 5);
    const std::string first = OBXPackageName::make(now);
    const std::string second = OBXPackageName::make(now);
    EXPECT_EQ(first.substr(0, 31), second.substr(0, 31));
    EXPECT_NE(first.substr(31, 6), second.substr(31, 6));
}
