// The finite numbers that the log summary reads from log lines, whatever the locale.
#pragma once

#include <optional>
#include <string_view>

namespace OBXLogNumber {

// Reads a run of ASCII digits with an optional fraction ("12", "1.25") as a 64-bit float,
// independent of the process locale. Absent when the text is not such a number or when its
// value is too large to be finite; a value too small to represent reads as 0, as the
// platform's decimal reader gives it.
std::optional<double> finite(std::string_view digits) noexcept;

} // namespace OBXLogNumber
