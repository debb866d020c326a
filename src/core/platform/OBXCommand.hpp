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

// Runs `executable` directly (no shell, no path search) with `arguments`, standard input from
// the null device, in a process group of its own, and stops that group with SIGTERM, then SIGKILL
// 100 ms later, once `timeoutSeconds` have passed. Never throws; blocks the calling thread for the
// whole run.
OBXCommandResult run(
    const std::string& executable, const std::vector<std::string>& arguments, double timeoutSeconds) noexcept;

// For a process that is ending: kills the process group of every tool running now, and from then on
// `run` starts no tool and returns status -1 at once. The threads waiting in `run` return promptly.
void stopAllForExit() noexcept;

} // namespace OBXCommand
