#include "core/platform/OBXCommand.hpp"

#include "core/platform/ChildProcess.hpp"
#include "core/platform/Directories.hpp"
#include "core/support/OBXSafeIO.hpp"
#include "core/support/OBXUUID.hpp"
#include "core/support/UniqueFd.hpp"
#include "core/support/Utf8.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

extern char** environ;

namespace OBXCommand {
namespace {

using std::chrono::steady_clock;

class SpawnActions {
public:
    SpawnActions() { valid_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions()
    {
        if (valid_)
            posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool redirect(int outputDescriptor)
    {
        return valid_ && posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
            && posix_spawn_file_actions_adddup2(&actions_, outputDescriptor, STDOUT_FILENO) == 0
            && posix_spawn_file_actions_adddup2(&actions_, outputDescriptor, STDERR_FILENO) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_ {};
    bool valid_ = false;
};

// Each tool leads a process group of its own: a terminal's Ctrl-C, meant for the collector, must not
// end the tool and so turn into false evidence; and a time-out can stop everything the tool started.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        initialised_ = posix_spawnattr_init(&attributes_) == 0;
        sigset_t defaults;
        sigemptyset(&defaults);
        // The collector ignores SIGPIPE for its own output; a tool gets the usual behaviour back.
        sigaddset(&defaults, SIGPIPE);
        // A terminal's signal can reach the child in the instant before it leaves the collector's
        // group, and stay pending through exec; blocked, it never ends the tool.
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int terminalSignal : { SIGINT, SIGQUIT, SIGTSTP, SIGHUP })
            sigaddset(&blocked, terminalSignal);
        valid_ = initialised_ && posix_spawnattr_setpgroup(&attributes_, 0) == 0
            && posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0
            && posix_spawnattr_setsigmask(&attributes_, &blocked) == 0
            && posix_spawnattr_setflags(
                   &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)
                == 0;
    }
    ~SpawnAttributes()
    {
        if (initialised_)
            posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool valid() const { return valid_; }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_ {};
    bool initialised_ = false;
    bool valid_ = false;
};

pid_t start(const std::string& executable, const std::vector<std::string>& arguments, int outputDescriptor)
{
    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.redirect(outputDescriptor) || !attributes.valid())
        return -1;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given, never searched.
    if (posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(), environ) != 0)
        return -1;
    return pid;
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

// The tools running now, by the pid that names their process group. A pid leaves before it is
// reaped, so that a group is never signalled after its number could have been reused.
struct RunningTools {
    std::mutex mutex;
    std::set<pid_t> groups;
    bool stopped = false;
};

RunningTools& runningTools()
{
    static RunningTools tools;
    return tools;
}

// Starts the tool unless the process is ending, and records it while the lock is held.
pid_t startRecorded(const std::string& executable, const std::vector<std::string>& arguments, int output)
{
    auto& tools = runningTools();
    std::lock_guard lock(tools.mutex);
    if (tools.stopped)
        return -1;
    const pid_t pid = start(executable, arguments, output);
    if (pid > 0)
        tools.groups.insert(pid);
    return pid;
}

void forget(pid_t pid)
{
    auto& tools = runningTools();
    std::lock_guard lock(tools.mutex);
    tools.groups.erase(pid);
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
        const auto directory = OBXDirectories::temporary();
        const auto outputPath = directory / ("obx-command-" + OBXUUID::random().text());
        // Exclusive creation never follows a link planted under the name.
        UniqueFd output(open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!output)
            return {};
        struct RemoveOnExit {
            const std::filesystem::path& path;
            ~RemoveOnExit() { unlink(path.c_str()); }
        } removal { outputPath };

        const pid_t pid = startRecorded(executable, arguments, output.get());
        if (pid < 0)
            return {};
        if (OBXChildProcess::waitUntil(pid, deadlineAfter(timeoutSeconds)) == OBXChildProcess::Exit::StillRunning)
            stop(pid);
        forget(pid);
        const int status = reap(pid);
        const auto tail = OBXSafeIO::readTail(outputPath, directory, outputLimit);
        return { status, tail ? OBXUtf8::decodeLossy(*tail) : std::string() };
    } catch (...) {
        return {};
    }
}

void stopAllForExit() noexcept
{
    auto& tools = runningTools();
    std::lock_guard lock(tools.mutex);
    tools.stopped = true;
    for (const pid_t group : tools.groups)
        kill(-group, SIGKILL);
}

} // namespace OBXCommand
