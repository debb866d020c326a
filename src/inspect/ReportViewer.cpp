// Opening the HTML report in the desktop's browser from a private temporary file.
#include "inspect/ReportViewer.hpp"

#include "core/support/Error.hpp"
#include "core/support/SafeIO.hpp"
#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the opener
// inherits this process's environment.
extern char** environ;

namespace OBXReportViewer {
namespace {

#ifdef __APPLE__
constexpr const char* opener = "open";
#else
constexpr const char* opener = "xdg-open";
#endif

// mkstemps makes the name unguessable and the file 0600 before any byte is in it.
std::filesystem::path createPrivateFile()
{
    std::string name = (std::filesystem::temp_directory_path() / "obx-inspect-report-XXXXXX.html").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // The 5 is the length of ".html", which follows the Xs, and must change with the name above.
    // mkstemps writes the chosen name into the buffer, so the path is taken from there and not
    // from `name`.
    const UniqueFd file(mkstemps(buffer.data(), 5));
    if (!file)
        throw OBXError::posix(errno, "Could not create the report in the temporary directory");
    return std::filesystem::path(buffer.data());
}

// The opener's own output goes to standard error: standard output carries the text summary.
std::string runOpener(const std::filesystem::path& report)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return std::string("could not start ") + opener;
    // The child gets an empty standard input, so it cannot consume this process's own. If either
    // action cannot be added, nothing is started and ENOMEM below stands for the failure.
    const bool redirected = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
        && posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0;
    std::string program = opener;
    std::string argument = report.string();
    char* arguments[] = { program.data(), argument.data(), nullptr };
    pid_t child = -1;
    // posix_spawnp returns its error number instead of setting errno, so the result itself goes to
    // strerror.
    const int spawned = redirected ? posix_spawnp(&child, opener, &actions, nullptr, arguments, environ) : ENOMEM;
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::string("could not start ") + opener + ": " + std::strerror(spawned);
    int status = 0;
    // Waits until the opener itself ends, and starts again when a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::string("lost track of ") + opener + ": " + std::strerror(errno);
    }
    // An empty text means success, as in ReportViewing::problem.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    if (WIFEXITED(status))
        return std::string(opener) + " ended with status " + std::to_string(WEXITSTATUS(status));
    return std::string(opener) + " was stopped by signal " + std::to_string(WTERMSIG(status));
}

} // namespace

ReportViewing show(std::string_view html) noexcept
{
    std::filesystem::path report;
    try {
        report = createPrivateFile();
        OBXSafeIO::write(html, report);
    } catch (const std::exception& error) {
        std::error_code ignored;
        // The path is empty if creating the file failed; otherwise a partly written report is
        // removed.
        if (!report.empty())
            std::filesystem::remove(report, ignored);
        return { std::nullopt, error.what() };
    }
    // From here on the report is complete, so a failure to open it keeps the file and returns its
    // path with the problem.
    try {
        return { report, runOpener(report) };
    } catch (const std::exception& error) {
        return { report, error.what() };
    }
}

} // namespace OBXReportViewer
