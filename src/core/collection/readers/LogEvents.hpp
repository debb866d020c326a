// One log's tail read as events: its last lines, compact records, lifecycle records and coverage entry.
#pragma once

#include "core/collection/PackageLayout.hpp"
#include "core/collection/readers/LogRecordCache.hpp"
#include "core/collection/readers/LogSources.hpp"
#include "core/support/Bytes.hpp"
#include "core/support/Json.hpp"
#include "core/support/UUID.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The non-empty lines at the end of a log's text.
struct OBXLogLines {
    // Views into the text that was split.
    std::vector<std::string_view> lines;
    // More non-empty lines were found than were kept.
    bool cut = false;
};

// The compact text of a structured lifecycle record, the key it is retained under.
struct OBXCompactRecord {
    std::string_view text;
};

// What the log coverage says of one log's last reading.
struct OBXLogCoverage {
    std::size_t eventCount = 0;
    // The byte or line limit cut the log.
    bool tailLimitReached = false;
};

// What one log's tail gave.
struct OBXLogReadout {
    // One compact record per line, a single line feed when there are none.
    std::string eventsFile = "\n";
    OBXLogCoverage coverage;
    // Where the structured lifecycle records lie in the events file, in line order.
    std::vector<OBXLogRecordCache::Span> lifecycleSpans;

    // The structured lifecycle records, as views into the events file.
    std::vector<OBXCompactRecord> lifecycle() const;
};

namespace OBXLogEvents {

// Every log, the user-added server logs included, is read up to this many bytes from its end.
inline constexpr std::int64_t tailLimit = OBXPackageLayout::logTailBytesPerFile;
inline constexpr std::size_t maximumLines = 2'500;

// Splits at line feeds, a carriage return right before a line feed counting as part of the line
// end, drops empty lines and keeps the last `maximum`.
OBXLogLines lastLines(std::string_view text, std::size_t maximum = maximumLines);

// Turns each of the last lines of a tail into at most one record, in line order. `fileSize` is
// the size of the file the tail came from, so that a log cut at a line boundary still says so.
// The cache keeps each line's place among its records, so that a line read again in the next run
// is not filtered again but takes its record from `previousEventsFile`, the last readout's events
// file as the caller kept it. Throws the serialiser's OBXError.
OBXLogReadout read(Bytes tail, std::uintmax_t fileSize, OBXLogReading reading, const OBXUUID& captureID,
    OBXLogRecordCache& cache, const OBXLogRecordCache::PreviousRecords& previousEventsFile);

Json coverageEntry(const std::string& eventsName, const OBXLogCoverage& coverage);
Json unavailableEntry(const std::string& eventsName);

} // namespace OBXLogEvents
