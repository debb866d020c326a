#pragma once

#include "support/Time.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Product files in the forms the product writes them, for tests and benchmarks. Everything is
// generated at run time; nothing large lives in the repository.
namespace OBXFixtures {

// One structured lifecycle line. `sessionID` is a UUID text, `correlationID` 32 lowercase
// hexadecimal digits, `timestamp` an internet date-time with a fraction.
std::string lifecycleLine(
    std::string_view event, std::string_view sessionID, std::string_view correlationID, std::string_view timestamp);

// One line of the agent engine's own key=value log.
std::string engineLine(std::string_view timestamp, std::string_view message, std::string_view sessionToken);

// A product home laid out at the collector's read limits.
struct ProductHome {
    std::filesystem::path home;
    // Stands in for "/tmp": holds the built-in proxy and toolchain logs.
    std::filesystem::path systemTemporaryLogs;
    // Four server logs for `addServerLog`.
    std::vector<std::filesystem::path> serverLogs;
};

// Under `base`: both usage reports at 2,000,000 bytes, the settings and runtime files, a launch
// log of 256,000 bytes, three engine log directories each with both lifecycle logs and two engine
// logs, both stream diagnostics files, the proxy and toolchain logs and four server logs, every
// log 256,000 bytes long and holding 2,500 lines where its line form fits that many. Every
// timestamp falls in the 20 hours before `now`, the newest close to it.
ProductHome buildFullLimitsProductHome(const std::filesystem::path& base, OBXTime now);

} // namespace OBXFixtures
