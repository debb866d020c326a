// Runs the built obx-collect as a user would, from a pipe or a terminal, and reads its packages.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One run of the built obx-collect, as a user would start it, with its own home and temporary
// directory. Standard output and standard error go to files that the test reads while it runs.
class CollectProcess {
public:
    // Who runs it: the test's own user, or, when the test runs as root, an unprivileged user to
    // whom permission bits apply.
    enum class User { same, unprivileged };
    static constexpr uid_t unprivilegedId = 65534;

    CollectProcess(const std::vector<std::string>& arguments, const std::filesystem::path& home,
        const std::filesystem::path& temporary, const std::filesystem::path& workingDirectory, User user = User::same);
    // Runs `script` with /bin/bash -c, where "$OBX_COLLECT" names the built obx-collect.
    static std::unique_ptr<CollectProcess> inShell(const std::string& script, const std::filesystem::path& home,
        const std::filesystem::path& temporary, const std::filesystem::path& workingDirectory);
    ~CollectProcess();

    CollectProcess(const CollectProcess&) = delete;
    CollectProcess& operator=(const CollectProcess&) = delete;

    void send(const std::string& line);
    void closeInput();
    void signal(int signalNumber);

    std::string standardOutput() const;
    std::string standardError() const;
    // True once standard error holds `count` lines that contain `text`.
    bool waitForError(
        const std::string& text, std::size_t count = 1, std::chrono::milliseconds deadline = std::chrono::seconds(90));
    // The exit status, or 128 plus the signal number; absent at the deadline.
    std::optional<int> wait(std::chrono::milliseconds deadline = std::chrono::seconds(120));

private:
    // The whole command line, program first.
    struct CommandLine {
        std::vector<std::string> argv;
    };
    CollectProcess(CommandLine commandLine, const std::filesystem::path& home, const std::filesystem::path& temporary,
        const std::filesystem::path& workingDirectory, User user);

    pid_t pid_ = -1;
    int input_ = -1;
    std::filesystem::path output_;
    std::filesystem::path errors_;
    std::optional<int> status_;
};

// The package's entries and texts as read by an independent ZIP reader.
std::string inspectPackage(const std::filesystem::path& package);

// Runs `command` on a pseudo-terminal of its own, as a user at a terminal would, playing `steps`
// (see terminal.py), with the same environment as CollectProcess. Returns terminal.py's JSON report.
std::string runOnTerminal(const std::vector<std::string>& steps, const std::vector<std::string>& command,
    const std::filesystem::path& home, const std::filesystem::path& temporary,
    const std::filesystem::path& workingDirectory);
