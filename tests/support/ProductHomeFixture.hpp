// The full-limits product home and the log lines that tests and benchmarks build product files from.
#pragma once

#include "core/support/TimeText.hpp"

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

// Which lines fill the logs of a full-limits home.
enum class LineMix {
    // Recognised lines among lines no reader takes, as in a real log.
    typical,
    // Every line of every log gives a record, and each engine log directory holds four engine
    // logs besides its lifecycle logs, so that the stream files and added logs fall past the
    // 18-log cap: the most work a sample can meet.
    everyLineRecorded,
};

// A product file that grows while a collection runs.
struct GrowingFile {
    enum class Kind { usageReport, lifecycleLog, engineLog, streamDiagnostics, textLog };
    std::filesystem::path path;
    Kind kind;
};

// A product home laid out at the collector's read limits.
struct ProductHome {
    std::filesystem::path home;
    // Stands in for "/tmp": holds the built-in proxy and toolchain logs.
    std::filesystem::path systemTemporaryLogs;
    // Four server logs for `addServerLog`.
    std::vector<std::filesystem::path> serverLogs;
    // The usage reports and every log, for `grow`.
    std::vector<GrowingFile> growingFiles;
    LineMix mix = LineMix::typical;
};

// Under `base`: both usage reports at 2,000,000 bytes, the settings and runtime files, a launch
// log of 256,000 bytes, three engine log directories each with both lifecycle logs and two engine
// logs, both stream diagnostics files, the proxy and toolchain logs and four server logs, every
// log 256,000 bytes long and holding 2,500 lines where its line form fits that many. Every
// timestamp falls in the 20 hours before `now`, the newest close to it.
ProductHome buildFullLimitsProductHome(const std::filesystem::path& base, OBXTime now, LineMix mix = LineMix::typical);

// Appends to every usage report and log of `product` what the product writes in about half a
// minute (20 usage rows, 25 lines per log, in the home's line mix, stamped `now`), so that each
// tail moves on. `step` numbers the call and makes the new lines distinct from earlier ones.
void grow(const ProductHome& product, OBXTime now, std::size_t step);

} // namespace OBXFixtures
