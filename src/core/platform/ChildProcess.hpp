// Waiting on a started tool without reaping it, and tying a forked child's life to its parent's.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace OBXChildProcess {

enum class Exit { Exited, StillRunning };

// Waits until the child `pid` has ended or `deadline` has passed, without reaping it.
Exit waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) noexcept;

// Called in a freshly forked child before exec, so async-signal-safe: asks the system to kill the
// child when its parent ends. False when `parent` has already ended, and the child must not run.
bool endWithParent(pid_t parent) noexcept;

} // namespace OBXChildProcess
