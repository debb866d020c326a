#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One run of the built obx-collect, as a user would start it, with its own home and temporary
// directory. Standard output and standard error go to files that the test reads while it runs.
class CollectProcess {
public:
    CollectProcess(const std::vector<std::string>& arguments, const std::filesystem::path& home,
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
    pid_t pid_ = -1;
    int input_ = -1;
    std::filesystem::path output_;
    std::filesystem::path errors_;
    std::optional<int> status_;
};

// The package's entries and texts as read by an independent ZIP reader.
std::string inspectPackage(const std::filesystem::path& package);
