// The launch records written from the agent launcher's event log.
#pragma once

#include "core/collection/readers/LogRecordCache.hpp"
#include "core/support/Json.hpp"
#include "core/support/TimeText.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Content-free records of the agent launcher's start-up events.
namespace OBXLaunchRecords {

inline constexpr std::size_t lineLimit = 1000;
inline constexpr std::chrono::seconds lookBack { 86'400 };

// The launch record of one log line, or nothing when the line is not a launch event of the window
// that opens a day before `startedAt`.
std::optional<Json> convert(std::string_view line, OBXTime startedAt);

// The records of the last `lineLimit` lines of the log's tail, in log order, as JSON lines; a
// single line feed when there are none. `cache` keeps each line's record for as long as the line
// stays in the tail, so it must serve this log and `startedAt` only. The text is a view into the
// cache, valid until its next run ends.
std::string_view jsonLines(std::string_view log, OBXTime startedAt, OBXLogRecordCache& cache);

} // namespace OBXLaunchRecords
