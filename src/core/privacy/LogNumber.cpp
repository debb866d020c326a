// Locale-independent reading of the decimal numbers in log lines.
#include "core/privacy/LogNumber.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace OBXLogNumber {

// Parses with std::from_chars, which ignores the locale, and accepts the text only if it starts
// with a digit and is consumed whole, so "1.25s" gives nothing.
std::optional<double> finite(std::string_view digits) noexcept
{
    if (digits.empty() || digits.front() < '0' || digits.front() > '9')
        return std::nullopt;
    double value = 0;
    const auto [end, error]
        = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (end != digits.data() + digits.size())
        return std::nullopt;
    // Overflow and underflow share this error: a zero integer part, as in "0.000...1", means too
    // small.
    if (error == std::errc::result_out_of_range) {
        const auto integerPart = digits.substr(0, digits.find('.'));
        if (integerPart.find_first_not_of('0') == std::string_view::npos)
            return 0.0;
        return std::nullopt;
    }
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace OBXLogNumber
