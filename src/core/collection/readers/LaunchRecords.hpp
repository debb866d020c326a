#pragma once

#include "core/support/Json.hpp"
#include "core/support/Time.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Content-free records of the agent launcher's start-up events.
namespace OBXLaunchRecords {

inline constexpr std::size_t lineLimit = 1000;
inline constexpr std::chrono::seconds lookBack { 86'400 };

// The launch record of one log line, or nothing when the line is not a launch event of the window
// that opens a day before `startedAt`.
std::optional<Json> convert(std::string_view line, OBXTime startedAt);

// The records of the last `lineLimit` lines of the log's tail, in log order.
std::vector<Json> records(std::string_view log, OBXTime startedAt);

} // namespace OBXLaunchRecords
