// The product's usage reports read as the package's session metadata rows and session identifiers.
#pragma once

#include "core/collection/PackageLayout.hpp"
#include "core/collection/readers/LineCache.hpp"
#include "core/support/TimeText.hpp"
#include "core/support/UUID.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one line of a usage report gives; a pure function of the line, the collection's start and
// its identifier, so it is kept for as long as the line stays in the report's tail.
struct OBXUsageLine {
    // The row's compact text; absent when the line is no JSON object, has no usable `timestamp`
    // or lies before the window.
    std::optional<std::string> row;
    // The row's allow-listed `sessionID` before it was hashed, for the fallback.
    std::optional<std::string> rowSessionID;
    // The line's top-level `sessionID` as read, when the line is stamped at or after the start.
    std::optional<std::string> sessionID;
};

using OBXUsageLineCache = OBXLineCache<OBXUsageLine>;

// The rows of the product's usage reports that fall into the look-back window, reduced to
// allow-listed metadata. Views into the caches the reports were read with, valid until their
// next run ends.
struct OBXUsageRows {
    std::vector<const OBXUsageLine*> rows;
    // The product session identifiers, as read, of rows stamped at or after the collection's start.
    std::vector<std::string> sessionIDs;
};

namespace OBXUsageReport {

inline constexpr std::size_t linesPerReport = 1000;
inline constexpr std::size_t rowLimit = OBXPackageLayout::metadataRowsPerStore;
inline constexpr std::chrono::seconds lookBack = std::chrono::hours(OBXPackageLayout::recentMetadataHours);

// What `line` gives. Throws the serialiser's error.
OBXUsageLine convert(std::string_view line, OBXTime startedAt, const OBXUUID& captureID);

// Adds the qualifying rows of one report's tail to `into`, oldest first, converting only the
// lines that `cache` has not seen in its current or previous run. Lines that are not JSON
// objects, lack a usable `timestamp` or lie before the window are skipped. Throws the
// serialiser's error.
void collect(
    std::string_view report, OBXTime startedAt, const OBXUUID& captureID, OBXUsageLineCache& cache, OBXUsageRows& into);

// The allow-listed `sessionID` of the last row, if it has one.
std::optional<std::string> fallbackSessionID(const OBXUsageRows& usage);

// The text of "session-metadata.jsonl": the last `rowLimit` rows.
std::string jsonLines(const std::vector<const OBXUsageLine*>& rows);

// 8-4-4-4-12 hexadecimal digits of either case.
bool isUUIDText(std::string_view text) noexcept;

} // namespace OBXUsageReport
