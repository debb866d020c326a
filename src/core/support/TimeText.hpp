// The collector's instant type and its ISO 8601 and internet date-time text forms.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// OBXTime and OBXTimeText, its only ways in and out of text, share the type's header.

// Instants are kept with millisecond precision, the finest any written timestamp carries.
using OBXTime = std::chrono::sys_time<std::chrono::milliseconds>;

namespace OBXTimeText {

OBXTime now() noexcept;

// "2026-03-04T05:06:07Z"
std::string iso8601(OBXTime instant);
// "2026-03-04T05:06:07.250Z"
std::string iso8601Milliseconds(OBXTime instant);

// The internet date-time form without a fraction: date, "T", time, and "Z" or an
// hours-and-minutes offset. A fraction, a bare date or anything out of range is refused.
std::optional<OBXTime> parseInternetDateTime(std::string_view text) noexcept;

// The same form with a required fraction of one to nine digits (kept to milliseconds).
std::optional<OBXTime> parseInternetDateTimeWithFraction(std::string_view text) noexcept;

} // namespace OBXTimeText
