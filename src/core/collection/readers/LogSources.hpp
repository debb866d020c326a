// The logs a log snapshot reads, how each one is read and the name of its events file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// How the lines of one log are turned into records.
enum class OBXLogReading {
    // Only the keyword summary: the product's text logs and the user's server logs.
    keywordSummaryOnly,
    // The lifecycle extraction first, the keyword summary for lines it does not recognise.
    lifecycleFirst,
};

// One log of a log snapshot run.
struct OBXLogSource {
    std::filesystem::path file;
    // The directory that the fully resolved file must lie in.
    std::filesystem::path directory;
    // The events file written for it, also its name in the log coverage.
    std::string eventsName;
    OBXLogReading reading = OBXLogReading::keywordSummaryOnly;
};

// Chooses the engine logs of one directory while its entries stream past, so that a directory
// holding any number of entries costs the same small amount of memory.
class OBXEngineLogSelection {
public:
    static constexpr std::size_t maximumEngineLogs = 4;

    void offer(std::string name);

    // The lifecycle logs (current before previous), then the other ".log" files whose names sort
    // last, in descending name order.
    std::vector<std::string> names() const;

private:
    std::vector<std::string> lifecycleLogs_;
    std::vector<std::string> engineLogs_;
};

namespace OBXLogSources {

// Logs read per run; later entries of the list are ignored.
inline constexpr std::size_t maximumLogs = 18;

// The whole source list in its fixed order: the proxy and toolchain logs in
// `systemTemporaryLogs`, the engine log directories under `home`, the two stream diagnostics
// files, then `extraLogs`. Not cut: the caller reads only the first `maximumLogs`.
std::vector<OBXLogSource> list(const std::filesystem::path& home, const std::filesystem::path& systemTemporaryLogs,
    const std::vector<std::filesystem::path>& extraLogs);

// "source-<position>-events.jsonl".
std::string positionalEventsName(std::size_t position);

} // namespace OBXLogSources
