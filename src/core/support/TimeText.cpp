// Formatting instants as ISO 8601 text and parsing internet date-times back into them.
#include "core/support/TimeText.hpp"

#include <cstdio>

namespace OBXTimeText {
namespace {

using namespace std::chrono;

// Splits the instant into a calendar day and the time since that day's midnight, both in UTC,
// which the final Z states. Rounding down to the day keeps the time of day non-negative before
// 1970: one millisecond before the epoch gives 1969-12-31 and 23:59:59.999.
std::string format(OBXTime instant, bool withMilliseconds)
{
    const auto day = floor<days>(instant);
    const year_month_day date { day };
    const hh_mm_ss clock { instant - day };
    // A four-digit year needs at most 24 characters and the terminator; snprintf cuts off anything
    // that would not fit.
    char buffer[40];
    const int year = static_cast<int>(date.year());
    if (withMilliseconds) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", year,
            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
            static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", year,
            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
            static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count()));
    }
    return buffer;
}

// A cursor over borrowed text, which must outlive it. The position never passes the end of the
// text.
class Scanner {
public:
    explicit Scanner(std::string_view text)
        : text_(text)
    { }

    bool digits(std::size_t count, int& value)
    {
        // Checked before any character is read, so the loop can index without further tests.
        if (position_ + count > text_.size())
            return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[position_ + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        // Moves only once all digits are read; a failed call leaves the position alone, though
        // `value` may hold a partial number.
        position_ += count;
        return true;
    }

    bool literal(char expected)
    {
        if (position_ >= text_.size() || text_[position_] != expected)
            return false;
        ++position_;
        return true;
    }

    bool peek(char expected) const { return position_ < text_.size() && text_[position_] == expected; }
    bool atEnd() const { return position_ == text_.size(); }

    // Reads 1 to 9 fraction digits and returns their value in milliseconds (truncated).
    bool fraction(int& milliseconds)
    {
        std::size_t count = 0;
        milliseconds = 0;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
            // Digits after the third are consumed but dropped, so "1239" gives 123.
            if (count < 3)
                milliseconds = milliseconds * 10 + (text_[position_] - '0');
            ++count;
            ++position_;
        }
        if (count == 0 || count > 9)
            return false;
        // Scales short fractions up to milliseconds: "25" is read as 25, then one pass makes it
        // 250.
        for (std::size_t i = count; i < 3; ++i)
            milliseconds *= 10;
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

enum class Fraction { Refused, Required };

// Reads the fields strictly from left to right, then checks their ranges. With `Refused`, a
// fraction is left unread, and its '.' then fails the zone test.
std::optional<OBXTime> parse(std::string_view text, Fraction fraction) noexcept
{
    Scanner scan(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
    if (!scan.digits(4, year) || !scan.literal('-') || !scan.digits(2, month) || !scan.literal('-')
        || !scan.digits(2, day) || !scan.literal('T') || !scan.digits(2, hour) || !scan.literal(':')
        || !scan.digits(2, minute) || !scan.literal(':') || !scan.digits(2, second))
        return std::nullopt;
    if (fraction == Fraction::Required) {
        if (!scan.literal('.') || !scan.fraction(milliseconds))
            return std::nullopt;
    }
    int offsetMinutes = 0;
    if (scan.literal('Z')) {
        offsetMinutes = 0;
    } else if (scan.peek('+') || scan.peek('-')) {
        // Both branches consume the sign; the comma expression skips the '-' and yields -1.
        const int sign = scan.literal('+') ? 1 : (scan.literal('-'), -1);
        int offsetHours = 0, offsetMinutesPart = 0;
        if (!scan.digits(2, offsetHours) || !scan.literal(':') || !scan.digits(2, offsetMinutesPart))
            return std::nullopt;
        if (offsetHours > 23 || offsetMinutesPart > 59)
            return std::nullopt;
        offsetMinutes = sign * (offsetHours * 60 + offsetMinutesPart);
    } else {
        return std::nullopt;
    }
    // Trailing text makes the whole input invalid.
    if (!scan.atEnd())
        return std::nullopt;
    const year_month_day date { std::chrono::year { year }, std::chrono::month { static_cast<unsigned>(month) },
        std::chrono::day { static_cast<unsigned>(day) } };
    // ok() knows month lengths and leap years, so 2026-02-29 is refused. A leap second written as
    // 60 is refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // The offset is subtracted because local time runs ahead of UTC by that amount: 10:00 at
    // -05:30 has offset -330 minutes and becomes 15:30 UTC.
    return OBXTime { sys_days { date } } + hours { hour } + minutes { minute } + seconds { second }
    + std::chrono::milliseconds { milliseconds } - minutes { offsetMinutes };
}

} // namespace

OBXTime now() noexcept
{
    // The system clock may tick finer than a millisecond, and chrono does not narrow implicitly.
    return floor<milliseconds>(system_clock::now());
}

std::string iso8601(OBXTime instant)
{
    // Drops the milliseconds instead of rounding: 07.999 prints as 07.
    return format(floor<seconds>(instant), false);
}

std::string iso8601Milliseconds(OBXTime instant)
{
    return format(instant, true);
}

std::optional<OBXTime> parseInternetDateTime(std::string_view text) noexcept
{
    return parse(text, Fraction::Refused);
}

std::optional<OBXTime> parseInternetDateTimeWithFraction(std::string_view text) noexcept
{
    return parse(text, Fraction::Required);
}

} // namespace OBXTimeText
