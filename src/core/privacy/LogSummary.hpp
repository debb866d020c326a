// The log summary filter: one log line to a content-free keyword record.
#pragma once

#include "core/support/Json.hpp"

#include <optional>
#include <string_view>

namespace OBXPrivacy {

// Turns one log line (without its terminator) into a content-free keyword summary:
// `classification` "keyword_summary", the `event` keyword, the `loggedTime` text when the
// line holds a timestamp, and the finite numeric measures `waited`, `total`, `keepalives`,
// `status`, `duration`, `elapsed` and `elapsedSeconds` it names. Absent when the line holds
// none of the keywords. No other word of the line reaches the record.
std::optional<Json> logSummary(std::string_view line) noexcept;

} // namespace OBXPrivacy
