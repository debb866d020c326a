#pragma once

#include "support/Json.hpp"
#include "support/OBXUUID.hpp"
#include "support/Time.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rows of the product's usage reports that fall into the look-back window, reduced to
// allow-listed metadata.
struct OBXUsageRows {
    std::vector<Json> rows;
    // The product session identifiers, as read, of rows stamped at or after the collection's start.
    std::vector<std::string> sessionIDs;
    // The allow-listed `sessionID` of the last row before it was hashed, if it had one.
    std::optional<std::string> lastRowSessionID;
};

namespace OBXUsageReport {

inline constexpr std::size_t linesPerReport = 1000;
inline constexpr std::size_t rowLimit = 1000;
inline constexpr std::chrono::seconds lookBack { 86'400 };

// Adds the qualifying rows of one report's tail to `into`, oldest first. Lines that are not JSON
// objects, lack a usable `timestamp` or lie before the window are skipped.
void collect(std::string_view report, OBXTime startedAt, const OBXUUID& captureID, OBXUsageRows& into);

// The allow-listed `sessionID` of the last row, if it has one.
std::optional<std::string> fallbackSessionID(const OBXUsageRows& usage);

// The text of "session-metadata.jsonl": the last `rowLimit` rows. Throws the serialiser's error.
std::string jsonLines(const std::vector<Json>& rows);

// 8-4-4-4-12 hexadecimal digits of either case.
bool isUUIDText(std::string_view text) noexcept;

} // namespace OBXUsageReport
