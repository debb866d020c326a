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
// single line feed when there are none. `cache` keeps each line's place among the records for as
// long as the line stays in the tail, so it must serve this log and `startedAt` only, and
// `previousText` gives back the text this returned last time, as the caller kept it.
std::string jsonLines(std::string_view log, OBXTime startedAt, OBXLogRecordCache& cache,
    const OBXLogRecordCache::PreviousRecords& previousText);

} // namespace OBXLaunchRecords
