// obx-collect's command line: the options it takes and their parser.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The command line of obx-collect.
struct CollectOptions {
    enum class Request { collect, help, version, listInstallations, recover };

    Request request = Request::collect;
    std::optional<std::filesystem::path> output;
    std::optional<std::int64_t> samples;
    std::chrono::milliseconds interval = std::chrono::seconds(30);
    bool collectPrompts = false;
    std::vector<std::filesystem::path> addedLogs;
};

struct ParsedOptions {
    std::optional<CollectOptions> options;
    // Why the command line was refused, when `options` is absent.
    std::string problem;
};

namespace CollectCommandLine {

// Arguments without the program name. Paths are kept byte for byte.
ParsedOptions parse(const std::vector<std::string>& arguments);

std::string usage();
std::string help();

} // namespace CollectCommandLine
