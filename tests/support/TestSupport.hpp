// What every test uses: a private temporary directory and whole-file reads, writes and modes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A private directory removed with everything in it when the test ends.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// Creates missing parent directories.
void writeFile(const std::filesystem::path& path, std::string_view content);
// The permission bits, e.g. 0600.
unsigned fileMode(const std::filesystem::path& path);
