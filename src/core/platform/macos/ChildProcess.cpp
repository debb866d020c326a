// Waiting on started tools on macOS by polling, and the parent check in place of a parent-death signal.
#include "core/platform/ChildProcess.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace OBXChildProcess {

Exit waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) noexcept
{
    for (;;) {
        siginfo_t info {};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return Exit::Exited;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return Exit::StillRunning;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(20)));
    }
}

// The system has no parent-death signal; the collector stops its tools' groups as it exits.
bool endWithParent(pid_t parent) noexcept
{
    return getppid() == parent;
}

} // namespace OBXChildProcess
