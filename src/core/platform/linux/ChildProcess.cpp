// Waiting on started tools on Linux through a process descriptor, and the parent-death signal.
#include "core/platform/ChildProcess.hpp"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace OBXChildProcess {
namespace {

bool hasEnded(pid_t pid) noexcept
{
    siginfo_t info {};
    // WNOWAIT leaves the child to be reaped by the caller, with its status intact.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

} // namespace

Exit waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) noexcept
{
    // A process descriptor makes the wait event-driven; without one, poll every 20 ms.
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    while (!hasEnded(pid)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (descriptor >= 0)
                close(descriptor);
            return Exit::StillRunning;
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (descriptor >= 0) {
            pollfd entry { descriptor, POLLIN, 0 };
            poll(&entry, 1, static_cast<int>(std::min<long long>(remaining.count(), 60'000)));
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(remaining, std::chrono::milliseconds(20)));
        }
    }
    if (descriptor >= 0)
        close(descriptor);
    return Exit::Exited;
}

bool endWithParent(pid_t parent) noexcept
{
    // Checked after the request: a parent that died before it would leave the child running on.
    return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent;
}

} // namespace OBXChildProcess
