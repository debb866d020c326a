// Starts the built obx-collect with a test's home, feeds and signals it, and waits for its output.
#include "CollectProcess.hpp"

#include "TestSupport.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". Two hits on one line count as two.
std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (auto position = text.find(needle); position != std::string::npos; position = text.find(needle, position + 1))
        ++count;
    return count;
}

std::string readIfPresent(const std::filesystem::path& file)
{
    return std::filesystem::exists(file) ? readFile(file) : std::string();
}

std::vector<std::string> environmentFor(const std::filesystem::path& home, const std::filesystem::path& temporary)
{
    // The child sees these variables and nothing else of the test's environment, apart from the
    // bus address added below.
    std::vector<std::string> environment {
        "HOME=" + home.string(),
        "TMPDIR=" + temporary.string(),
        "PATH=/usr/bin:/bin",
        "TZ=UTC",
        std::string("OBX_COLLECT=") + OBX_COLLECT_PATH,
    };
    // Under the private keyring of run-with-keyring.sh, and only there, the collector may reach
    // that keyring's bus; otherwise it never sees a keyring of the user's.
    if (const char* privateKeyring = std::getenv("OBX_PRIVATE_KEYRING");
        privateKeyring && privateKeyring == std::string("1")) {
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            environment.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
    }
    return environment;
}

// The result points into the strings' own buffers, so `texts` must outlive it and stay unchanged
// until execve. The closing null is how execve finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

bool becomeUnprivileged()
{
    if (geteuid() != 0)
        return true;
    const gid_t group = CollectProcess::unprivilegedId;
    // The user id has to go last: once setuid has given up root, setgroups and setgid would be
    // refused.
    return setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(CollectProcess::unprivilegedId) == 0;
}

} // namespace

CollectProcess::CollectProcess(const std::vector<std::string>& arguments, const std::filesystem::path& home,
    const std::filesystem::path& temporary, const std::filesystem::path& workingDirectory, User user)
    : CollectProcess(
        [&] {
            // Wrapping the arguments in a CommandLine is what selects the private constructor.
            CommandLine commandLine { { OBX_COLLECT_PATH } };
            commandLine.argv.insert(commandLine.argv.end(), arguments.begin(), arguments.end());
            return commandLine;
        }(),
        home, temporary, workingDirectory, user)
{ }

std::unique_ptr<CollectProcess> CollectProcess::inShell(const std::string& script, const std::filesystem::path& home,
    const std::filesystem::path& temporary, const std::filesystem::path& workingDirectory)
{
    return std::unique_ptr<CollectProcess>(new CollectProcess(
        CommandLine { { "/bin/bash", "-c", script } }, home, temporary, workingDirectory, User::same));
}

CollectProcess::CollectProcess(CommandLine commandLine, const std::filesystem::path& home,
    const std::filesystem::path& temporary, const std::filesystem::path& workingDirectory, User user)
    : output_(workingDirectory / "stdout.txt")
    , errors_(workingDirectory / "stderr.txt")
{
    int inputPipe[2];
    // Close-on-exec keeps these ends out of other children. A stray copy of the write end would
    // stop this child from ever seeing its input end. dup2 clears the flag on descriptor 0, so the
    // child's standard input survives execve.
    if (pipe2(inputPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Texts and pointer arrays are made before the fork, which leaves the child little to do
    // before execve.
    auto environmentTexts = environmentFor(home, temporary);
    const auto argv = pointers(commandLine.argv);
    const auto envp = pointers(environmentTexts);

    // Emptied before the start, so nothing of an earlier run in the same place is read as this run's.
    writeFile(output_, "");
    writeFile(errors_, "");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Opened before privileges are dropped, because the test's own user created these files.
        // Appending puts each write at the current end of the file.
        const int out = open(output_.c_str(), O_WRONLY | O_APPEND);
        const int err = open(errors_.c_str(), O_WRONLY | O_APPEND);
        // _exit leaves the copied test process without running its exit handlers or flushing its
        // buffers. A failed setup therefore appears to the test as exit status 127. chdir comes
        // after the change of user, so it is subject to that user's permissions.
        if (out < 0 || err < 0 || dup2(inputPipe[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0
            || (user == User::unprivileged && !becomeUnprivileged()) || chdir(workingDirectory.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent keeps the write end alone, and closing that is what gives the child its end of
    // input.
    close(inputPipe[0]);
    input_ = inputPipe[1];
}

CollectProcess::~CollectProcess()
{
    closeInput();
    // Without a stored status the child has not been reaped, so its pid cannot have passed to
    // another process and the kill cannot hit a stranger.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
}

void CollectProcess::send(const std::string& line)
{
    const std::string text = line + "\n";
    // A short write counts as a failure too, since the child would have received a torn line.
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to obx-collect");
}

void CollectProcess::closeInput()
{
    // Swapping in -1 makes a second call do nothing, as when a test closes the input and the
    // destructor does so again.
    if (input_ >= 0)
        close(std::exchange(input_, -1));
}

void CollectProcess::signal(int signalNumber)
{
    ::kill(pid_, signalNumber);
}

std::string CollectProcess::standardOutput() const
{
    return readIfPresent(output_);
}
std::string CollectProcess::standardError() const
{
    return readIfPresent(errors_);
}

bool CollectProcess::waitForError(const std::string& text, std::size_t count, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (occurrences(standardError(), text) < count) {
        // The child may write the text and exit after the loop last read the file, so the errors
        // are read once more before giving up.
        if (std::chrono::steady_clock::now() > end || wait(std::chrono::milliseconds(0)))
            return occurrences(standardError(), text) >= count;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<int> CollectProcess::wait(std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!status_) {
        int status = 0;
        // waitpid runs before the deadline is looked at, so a deadline of zero is a single poll
        // without sleeping. A child killed by signal 9 gives 128 + 9 = 137. The stored status ends
        // the loop for good, as waitpid reports a child's end just once.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

std::string inspectPackage(const std::filesystem::path& package)
{
    const std::string command
        = std::string("/usr/bin/python3 ") + OBX_PACKAGE_INSPECTOR + " '" + package.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result does not parse as JSON, so a failed start surfaces in `inspect`.
    if (!pipe)
        return {};
    std::string text;
    std::array<char, 4096> buffer {};
    for (std::size_t count; (count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        text.append(buffer.data(), count);
    pclose(pipe);
    return text;
}

std::string runOnTerminal(const std::vector<std::string>& steps, const std::vector<std::string>& command,
    const std::filesystem::path& home, const std::filesystem::path& temporary,
    const std::filesystem::path& workingDirectory)
{
    std::vector<std::string> argumentTexts { "/usr/bin/python3", OBX_TERMINAL_DRIVER };
    argumentTexts.insert(argumentTexts.end(), steps.begin(), steps.end());
    // Marks where the steps end and the command to run begins.
    argumentTexts.emplace_back("--");
    argumentTexts.insert(argumentTexts.end(), command.begin(), command.end());
    auto environmentTexts = environmentFor(home, temporary);
    const auto argv = pointers(argumentTexts);
    const auto envp = pointers(environmentTexts);
    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (dup2(reportPipe[1], 1) < 0 || chdir(workingDirectory.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held its own copy of the write end, the read loop below would never reach
    // end of file.
    close(reportPipe[1]);
    std::string report;
    std::array<char, 4096> buffer {};
    // The report is drained before waitpid. In the opposite order, a report larger than the pipe's
    // buffer would block the child while the parent waited for it.
    for (ssize_t count; (count = ::read(reportPipe[0], buffer.data(), buffer.size())) > 0;)
        report.append(buffer.data(), static_cast<std::size_t>(count));
    close(reportPipe[0]);
    waitpid(pid, nullptr, 0);
    return report;
}
