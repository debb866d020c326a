/*
 * Runs one program to its end or its deadline and returns its status with the tail of what it
 * printed. Standard output and standard error both go to a temporary file, so the child cannot
 * stall on a full pipe and nothing has to be drained while waiting. run starts the child, waits,
 * stops it if it is late, reaps it and only then reads the file.
 */
#include "support/OBXCommand.hpp"

#include "platform/ChildProcess.hpp"
#include "platform/Directories.hpp"
#include "support/OBXSafeIO.hpp"
#include "support/OBXUUID.hpp"
#include "support/UniqueFd.hpp"
#include "support/Utf8.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace OBXCommand {
namespace {

using std::chrono::steady_clock;

class SpawnActions {
public:
    SpawnActions() { valid_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions()
    {
        // Only an initialised action list may be destroyed, hence the flag.
        if (valid_)
            posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    bool redirect(int outputDescriptor)
    {
        // The child performs these in order. Both streams duplicate one descriptor and share its
        // file offset, so neither overwrites the other, and the duplicates stay open across exec
        // although the original is close-on-exec.
        return valid_ && posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
            && posix_spawn_file_actions_adddup2(&actions_, outputDescriptor, STDOUT_FILENO) == 0
            && posix_spawn_file_actions_adddup2(&actions_, outputDescriptor, STDERR_FILENO) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_ {};
    bool valid_ = false;
};

pid_t start(const std::string& executable, const std::vector<std::string>& arguments, int outputDescriptor)
{
    SpawnActions actions;
    if (!actions.redirect(outputDescriptor))
        return -1;
    // argv holds the program path, the arguments and a closing null, hence size plus 2. The
    // pointers borrow from the caller's strings, which outlive the spawn call.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given, never searched.
    if (posix_spawn(&pid, executable.c_str(), actions.get(), nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The child gets 100 milliseconds to end after SIGTERM before SIGKILL. It must not have been
// reaped yet, or the pid could belong to another process.
void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    if (OBXChildProcess::waitUntil(pid, steady_clock::now() + std::chrono::milliseconds(100))
        == OBXChildProcess::Exit::StillRunning)
        kill(pid, SIGKILL);
}

// Blocks until the child has ended. An exit code of 3 returns 3, death by SIGKILL returns 9, and a
// failed wait returns -1.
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
    // The clamp to between zero and 365 days keeps the conversion to integer clock ticks from
    // overflowing; a negative timeout expires at once.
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
        // Declared only after the file was created, so a name that already existed is not removed.
        // The file goes after the result below has been built from it.
        struct RemoveOnExit {
            const std::filesystem::path& path;
            ~RemoveOnExit() { unlink(path.c_str()); }
        } removal { outputPath };

        const pid_t pid = start(executable, arguments, output.get());
        if (pid < 0)
            return {};
        if (OBXChildProcess::waitUntil(pid, deadlineAfter(timeoutSeconds)) == OBXChildProcess::Exit::StillRunning)
            stop(pid);
        const int status = reap(pid);
        // Reading after the reap means that everything the child itself wrote is in the file. If
        // the read fails, the status is still returned, with empty text.
        const auto tail = OBXSafeIO::readTail(outputPath, directory, outputLimit);
        return { status, tail ? OBXUtf8::decodeLossy(*tail) : std::string() };
    } catch (...) {
        return {};
    }
}

} // namespace OBXCommand
