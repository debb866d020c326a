#pragma once

#include <sys/types.h>

#include <chrono>

namespace OBXChildProcess {

enum class Exit { Exited, StillRunning };

// Waits until the child `pid` has ended or `deadline` has passed, without reaping it.
Exit waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) noexcept;

} // namespace OBXChildProcess
