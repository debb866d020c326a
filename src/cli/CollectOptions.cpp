#include "cli/CollectOptions.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

constexpr std::int64_t maximumSamples = 1'000'000;
// Longer waits than the whole collection may last serve no one.
constexpr double maximumIntervalSeconds = 12 * 60 * 60;
constexpr double minimumIntervalSeconds = 0.01;

std::optional<std::int64_t> parseSamples(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maximumSamples)
        return std::nullopt;
    return value;
}

std::optional<std::chrono::milliseconds> parseInterval(std::string_view text)
{
    double seconds = 0;
    const auto [end, error]
        = std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)
        || seconds < minimumIntervalSeconds || seconds > maximumIntervalSeconds)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

ParsedOptions refuse(std::string problem)
{
    return { std::nullopt, std::move(problem) };
}

} // namespace

namespace CollectCommandLine {

ParsedOptions parse(const std::vector<std::string>& arguments)
{
    CollectOptions options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        std::string_view argument = arguments[index];
        std::string_view name = argument;
        std::optional<std::string> attached;
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            attached = std::string(argument.substr(equals + 1));
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (attached)
                return attached;
            if (index + 1 < arguments.size())
                return arguments[++index];
            return std::nullopt;
        };
        const bool takesValue
            = name == "--output" || name == "--samples" || name == "--interval" || name == "--add-log";
        if (!takesValue && attached)
            return refuse("option " + std::string(name) + " takes no value");

        if (name == "--help" || name == "-h") {
            options.request = CollectOptions::Request::help;
        } else if (name == "--version") {
            options.request = CollectOptions::Request::version;
        } else if (name == "--list-installations") {
            options.request = CollectOptions::Request::listInstallations;
        } else if (name == "--collect-prompts") {
            options.collectPrompts = true;
        } else if (!takesValue) {
            return refuse("unknown argument " + std::string(argument));
        } else if (const auto text = value(); !text || text->empty()) {
            return refuse("option " + std::string(name) + " needs a value");
        } else if (name == "--output") {
            options.output = *text;
        } else if (name == "--add-log") {
            options.addedLogs.emplace_back(*text);
        } else if (name == "--samples") {
            options.samples = parseSamples(*text);
            if (!options.samples)
                return refuse("--samples needs a whole number from 1 to 1000000");
        } else {
            const auto interval = parseInterval(*text);
            if (!interval)
                return refuse("--interval needs a number of seconds from 0.01 to 43200");
            options.interval = *interval;
        }
    }
    return { options, {} };
}

std::string usage()
{
    return "Usage: obx-collect [--output PATH] [--samples N] [--interval SECONDS] [--collect-prompts] "
           "[--add-log PATH]...\n"
           "       obx-collect --list-installations\n";
}

std::string help()
{
    return usage() + R"(
Collects diagnostics for the Corvantide app without a window and saves them as one
.cvdiag package on this machine. Nothing is uploaded.

First the installed copies of Corvantide are found and their signature and
notarization checked (this waits at most 45 seconds); one line per copy goes to
standard error, and the package reports them. Then the collection begins, for the
home directory ($HOME) and the temporary directory ($TMPDIR, else /tmp). It
samples at once and then every interval, and finishes by packaging, or is
discarded.

Options:
  --output PATH        Save the package at PATH. An existing file is never replaced:
                       the command refuses it before collecting. Default: the
                       Downloads folder (else the temporary directory), under a name
                       such as Corvantide-OBX-20260304-050607-1A2B3C.cvdiag.
  --samples N          Finish after N completed samples (a marked stall also takes a
                       sample). Packaging takes one last sample of its own.
  --interval SECONDS   Wait SECONDS (default 30, at least 0.01) from the end of one
                       sample to the start of the next.
  --collect-prompts    Include the saved prompts and outputs of the reproduced period,
                       for this collection only. Recording settings are not changed.
  --add-log PATH       After the first sample, add a server log of your own (only event
                       metadata is kept). Repeat for more; at most four are kept.
  --list-installations Only find and check the installed copies of Corvantide, list
                       them on standard error (version, build, path, whether the
                       signature and notarization were verified) and exit 0.
                       Nothing is collected.
  --help               Show this help.
  --version            Show the collector's version and build.

The collection finishes and is packaged:
  - after --samples completed samples, when given;
  - when a sample completes 12 hours or more after the collection began;
  - on SIGINT (Ctrl-C) or SIGTERM;
  - on the standard-input line "finish";
  - at once after a sample fails, since no further samples are taken.

Standard input, one command a line (handled in the order they arrive, after the
sample that is running):
  mark         mark a stall now (as does SIGUSR1)
  log PATH     add a server log
  finish       finish and package
  discard      discard the collection, remove its folder and exit

Output:
  Standard error: one line per installed copy found, before the collection begins;
  one line per completed sample (samples, log sources, marked stops,
  elapsed time) and the collector's messages.
  Standard output: on success, the package's path alone. When the package cannot be
  saved or an existing file is found at the end, the path of the collection folder,
  which is kept with everything collected.

Exit status:
  0   the package was saved
  1   the package could not be saved; the collection folder is kept
  2   a file already exists at the package path; nothing is replaced
  3   the collection was discarded
  4   the collection could not begin
  64  the command line was not understood
)";
}

} // namespace CollectCommandLine
