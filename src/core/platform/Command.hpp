// The command runner through which the collector starts external tools, bounded in time and output.
#pragma once

#include <string>
#include <vector>

struct OBXCommandResult {
    // The exit status, the number of the signal that ended the tool, or -1 when it could not start.
    int status = -1;
    // Standard output and error interleaved, the last 512,000 bytes, decoded with U+FFFD.
    std::string output;
};

namespace OBXCommand {

inline constexpr long outputLimit = 512'000;

inline constexpr const char* outputPrefix = "obx-command-";

// Runs `executable` directly (no shell, no path search) with `arguments`, standard input from
// the null device, in a process group of its own, and stops that group with SIGTERM, then SIGKILL
// 100 ms later, once `timeoutSeconds` have passed. The tool is killed if the collector dies first.
// Never throws; blocks the calling thread for the whole run.
OBXCommandResult run(
    const std::string& executable, const std::vector<std::string>& arguments, double timeoutSeconds) noexcept;

// For a process about to exit: kills the process group of every running tool, and every later
// run gives -1 at once without starting its tool. Async-signal-safe.
void stopAll() noexcept;

// Removes the output files of runs that ended without cleaning up (the collector was killed): this
// user's "obx-command-" files in the temporary directory that no running tool holds.
void removeStaleOutputs() noexcept;

} // namespace OBXCommand
