// Forks and execs one tool for the command runner, with only async-signal-safe calls in the child.
#include "core/platform/ToolLaunch.hpp"

#include "core/platform/ChildProcess.hpp"
#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace OBXToolLaunch {
namespace {

// Between fork and exec only async-signal-safe calls: other threads may hold any lock.
[[noreturn]] void becomeTool(pid_t parent, const char* path, char* const* argv, int output, int report) noexcept
{
    const auto fail = [report] {
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
        _exit(127);
    };
    // Each tool leads a process group of its own: a terminal's Ctrl-C, meant for the collector,
    // must not end the tool and so turn into false evidence; and a time-out can stop its group.
    if (setpgid(0, 0) != 0 || !OBXChildProcess::endWithParent(parent))
        fail();
    // The collector's handlers would write into its signal pipe; its ignored SIGPIPE and SIGTTIN
    // are for its own output and input only.
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current { };
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
            signal(number, SIG_DFL);
    }
    signal(SIGPIPE, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0
        || dup2(output, STDERR_FILENO) < 0)
        fail();
    // A terminal's signal can reach the child in the instant before it left the collector's
    // group, and stay pending through exec; blocked, it never ends the tool.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int terminalSignal : { SIGINT, SIGQUIT, SIGTSTP, SIGHUP })
        sigaddset(&blocked, terminalSignal);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    execve(path, argv, environ);
    fail();
    __builtin_unreachable();
}

void reapFailed(pid_t pid) noexcept
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

} // namespace

pid_t start(const std::string& executable, const std::vector<std::string>& arguments, int outputDescriptor) noexcept
{
    try {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 2);
        argv.push_back(const_cast<char*>(executable.c_str()));
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        // The child reports a failed exec through this pipe, which exec itself closes.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        UniqueFd reportRead(ends[0]);
        UniqueFd reportWrite(ends[1]);
        // No signal handler runs in the child before it has reset them.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0)
            becomeTool(parent, executable.c_str(), argv.data(), outputDescriptor, reportWrite.get());
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (pid < 0)
            return -1;
        // Also here, so that the group exists before the caller may signal it.
        setpgid(pid, pid);
        reportWrite.close();
        int childError = 0;
        ssize_t count = 0;
        do {
            count = ::read(reportRead.get(), &childError, sizeof childError);
        } while (count < 0 && errno == EINTR);
        if (count > 0) {
            reapFailed(pid);
            return -1;
        }
        return pid;
    } catch (...) {
        return -1;
    }
}

} // namespace OBXToolLaunch
