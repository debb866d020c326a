// The command runner: one tool's run under a time-out, the tail of its output, and the stop on exit.
#include "core/platform/Command.hpp"

#include "core/platform/ChildProcess.hpp"
#include "core/platform/Directories.hpp"
#include "core/platform/ToolLaunch.hpp"
#include "core/support/SafeIO.hpp"
#include "core/support/UUID.hpp"
#include "core/support/UniqueFd.hpp"
#include "core/support/Utf8.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

namespace OBXCommand {
namespace {

using std::chrono::steady_clock;

// Every tool running now, by pid, so that an exiting collector can stop their groups.
constexpr std::size_t trackedLimit = 256;
std::array<std::atomic<pid_t>, trackedLimit> runningTools {};
std::atomic<bool> stopping { false };

void track(pid_t pid) noexcept
{
    for (auto& slot : runningTools) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid))
            return;
    }
}

void untrack(pid_t pid) noexcept
{
    for (auto& slot : runningTools) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// The tool's process group carries its pid. The unreaped tool keeps that group's number from being
// reused, so the group is signalled before the tool is reaped. Whatever of the group outlives the
// polite request is killed, even when the tool itself has already ended.
void stop(pid_t pid)
{
    kill(-pid, SIGTERM);
    OBXChildProcess::waitUntil(pid, steady_clock::now() + std::chrono::milliseconds(100));
    kill(-pid, SIGKILL);
}

int reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return -1;
}

steady_clock::time_point deadlineAfter(double seconds)
{
    const double bounded = std::clamp(seconds, 0.0, 86'400.0 * 365);
    return steady_clock::now()
        + std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(bounded));
}

} // namespace

OBXCommandResult run(
    const std::string& executable, const std::vector<std::string>& arguments, double timeoutSeconds) noexcept
{
    try {
        if (stopping)
            return {};
        const auto directory = OBXDirectories::temporary();
        const auto outputPath = directory / (outputPrefix + OBXUUID::random().text());
        // Exclusive creation never follows a link planted under the name.
        UniqueFd output(open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!output)
            return {};
        struct RemoveOnExit {
            const std::filesystem::path& path;
            ~RemoveOnExit() { unlink(path.c_str()); }
        } removal { outputPath };

        // Held while the tool runs, by the tool's copy too: a later start of the collector removes
        // only outputs that nobody holds.
        flock(output.get(), LOCK_EX | LOCK_NB);

        const pid_t pid = OBXToolLaunch::start(executable, arguments, output.get());
        if (pid < 0)
            return {};
        track(pid);
        if (stopping
            || OBXChildProcess::waitUntil(pid, deadlineAfter(timeoutSeconds)) == OBXChildProcess::Exit::StillRunning)
            stop(pid);
        // Before the reap, while the unreaped tool still holds its group's number.
        untrack(pid);
        const int status = reap(pid);
        const auto tail = OBXSafeIO::readTail(outputPath, directory, outputLimit);
        return { status, tail ? OBXUtf8::decodeLossy(*tail) : std::string() };
    } catch (...) {
        return {};
    }
}

void stopAll() noexcept
{
    stopping = true;
    for (auto& slot : runningTools) {
        if (const pid_t pid = slot.load(); pid > 0)
            kill(-pid, SIGKILL);
    }
}

} // namespace OBXCommand
