// obx-inspect's options, exit codes and command-line parser.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The command line of obx-inspect.
struct InspectOptions {
    enum class Request { inspect, help, version };

    Request request = Request::inspect;
    std::filesystem::path package;
    std::optional<std::filesystem::path> html;
    // Show the HTML report in the desktop's browser.
    bool open = false;
    bool audit = false;
    bool json = false;
};

struct ParsedInspectOptions {
    std::optional<InspectOptions> options;
    // Why the command line was refused, when `options` is absent.
    std::string problem;
};

// How obx-inspect ends: the package passed, it did not, the command line or a path it names
// was refused (the reason is on standard error), or the HTML report could not be written or opened.
enum class InspectExit { passed = 0, findings = 1, usage = 2, reportNotWritten = 3, reportNotOpened = 4 };

namespace InspectCommandLine {

// Arguments without the program name.
ParsedInspectOptions parse(const std::vector<std::string>& arguments);

std::string usage();
std::string help();

} // namespace InspectCommandLine
