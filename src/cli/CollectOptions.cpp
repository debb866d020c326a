// Parses obx-collect's arguments and writes its usage and help texts.
#include "cli/CollectOptions.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Turns the argument list into a CollectOptions in one pass from left to right, stopping at the
// first mistake with a sentence for the user. The number parsers accept a text only when all of it
// is a number within range, and their caller words the refusal. Nothing here prints or touches the
// file system, so paths are stored as typed and checked later. The limits below are repeated as
// digits in the refusal sentences, and partly in the help text, so they have to change together.
constexpr std::int64_t maximumSamples = 1'000'000;
// Longer waits than the whole collection may last serve no one.
constexpr double maximumIntervalSeconds = 12 * 60 * 60;
// Keeps the interval above zero once it is rounded to milliseconds: the smallest accepted value
// becomes 10 ms.
constexpr double minimumIntervalSeconds = 0.01;

// Absent for anything but a plain whole number in range. std::from_chars skips no leading space
// and takes no plus sign, so " 5" and "+5" are refused.
std::optional<std::int64_t> parseSamples(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` with the end of the text catches trailing characters: "12x" parses as 12 but
    // stops at the x. A number too large for 64 bits sets `error`, and "0" or "-5" parses well and
    // fails the range.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maximumSamples)
        return std::nullopt;
    return value;
}

// Seconds may have a fraction, but the fixed format takes no exponent: "1e3" stops at the e and is
// refused as unfinished.
std::optional<std::chrono::milliseconds> parseInterval(std::string_view text)
{
    double seconds = 0;
    const auto [end, error]
        = std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    // std::from_chars also reads "nan" and "inf". NaN compares false with both limits, so without
    // the isfinite test it would get through to the rounding.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)
        || seconds < minimumIntervalSeconds || seconds > maximumIntervalSeconds)
        return std::nullopt;
    // Rounds to the nearest millisecond instead of cutting off: "0.0126" is 12.6 ms and becomes 13
    // ms.
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// An absent `options` is what marks a refusal, so whatever was parsed before the mistake is
// dropped.
ParsedOptions refuse(std::string problem)
{
    return { std::nullopt, std::move(problem) };
}

} // namespace

namespace CollectCommandLine {

// When an option is repeated the last one wins, also among the requests such as --help and
// --recover; only --add-log accumulates. A request does not end the parsing, so a mistake after
// --help is still refused.
ParsedOptions parse(const std::vector<std::string>& arguments)
{
    CollectOptions options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        // The views point into `arguments`, which stays unchanged, so they remain valid when
        // `value` moves `index` on.
        std::string_view argument = arguments[index];
        std::string_view name = argument;
        std::optional<std::string> attached;
        // Only the first equals sign splits: "--output=/tmp/a=b" gives the name "--output" and the
        // value "/tmp/a=b". An argument without leading dashes, such as "a=b", is left whole and
        // later reported as unknown.
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            attached = std::string(argument.substr(equals + 1));
        }
        // A following option is never taken as a value: "--output --collect-prompts" is a mistake,
        // and "--output=--odd-name" says what it means.
        const auto value = [&]() -> std::optional<std::string> {
            // An attached value leaves `index` alone, so the next argument is still parsed as one
            // of its own.
            if (attached)
                return attached;
            // Moving `index` here keeps the loop from reading the value again as an option. A
            // single dash is allowed through: "--samples -5" reaches parseSamples and is refused
            // for its range, not for a missing value.
            if (index + 1 < arguments.size() && !arguments[index + 1].starts_with("--"))
                return arguments[++index];
            return std::nullopt;
        };
        // Each option that takes a value has to be named here as well as in the chain below;
        // otherwise it is refused as unknown before its branch is reached.
        const bool takesValue
            = name == "--output" || name == "--samples" || name == "--interval" || name == "--add-log";
        // Without this, "--recover=no" would match its name below and switch recovery on.
        if (!takesValue && attached)
            return refuse("option " + std::string(name) + " takes no value");

        if (name == "--help" || name == "-h") {
            options.request = CollectOptions::Request::help;
        } else if (name == "--version") {
            options.request = CollectOptions::Request::version;
        } else if (name == "--list-installations") {
            options.request = CollectOptions::Request::listInstallations;
        } else if (name == "--recover") {
            options.request = CollectOptions::Request::recover;
        } else if (name == "--collect-prompts") {
            options.collectPrompts = true;
        } else if (!takesValue) {
            // Tested before `value` is called, so an unknown argument never swallows the one after
            // it.
            return refuse("unknown argument " + std::string(argument));
        } else if (const auto text = value(); !text || text->empty()) {
            // Covers both a missing value ("--output" at the end) and an empty one ("--output=").
            // Past this point `text` holds at least one character, which the branches below rely
            // on when they dereference it.
            return refuse("option " + std::string(name) + " needs a value");
        } else if (name == "--output") {
            options.output = *text;
        } else if (name == "--add-log") {
            options.addedLogs.emplace_back(*text);
        } else if (name == "--samples") {
            // The result may be stored before it is checked because a failure leaves the function
            // at once. An absent `samples` in accepted options therefore means that no count was
            // given.
            options.samples = parseSamples(*text);
            if (!options.samples)
                return refuse("--samples needs a whole number from 1 to 1000000");
        } else {
            // Only --interval is left here, since `takesValue` admits just four names. A new
            // option with a value needs its own branch above, or its text would be read as
            // seconds.
            const auto interval = parseInterval(*text);
            if (!interval)
                return refuse("--interval needs a number of seconds from 0.01 to 43200");
            options.interval = *interval;
        }
    }
    // An empty argument list also ends here, with the defaults: collect, every 30 seconds, with no
    // sample count.
    return { options, {} };
}

// Ends with a line break, which help() counts on when it appends its own text.
std::string usage()
{
    return "Usage: obx-collect [--output PATH] [--samples N] [--interval SECONDS] [--collect-prompts] "
           "[--add-log PATH]...\n"
           "       obx-collect --recover [--output PATH]\n"
           "       obx-collect --list-installations\n";
}

std::string help()
{
    // The raw string opens with a line break, which leaves a blank line after the usage. The
    // defaults, limits and exit statuses it quotes are plain text, so a change to CollectOptions
    // or CollectExit has to be copied here by hand.
    return usage() + R"(
Collects diagnostics for the Corvantide app without a window and saves them as one
.cvdiag package on this machine. Nothing is uploaded.

First the installed copies of Corvantide are found and their signature and
notarization checked (this waits at most 45 seconds); one line per copy goes to
standard error, and the package reports them. Then the collection begins, for the
home directory ($HOME) and the temporary directory ($TMPDIR, else /tmp). It
samples at once and then every interval, and finishes by packaging, or is
discarded.

A signal that arrives while the copies are still being checked ends the command
at once with nothing collected and no folder left (exit 5); a SIGUSR1 then is
ignored, and standard error says so. The tools the collector runs never outlive
it, even when it is killed.

Options:
  --output PATH        Save the package at PATH (also written --output=PATH; a value
                       that starts with "--" must be written that way). Checked before
                       collecting: an existing file is never replaced (exit 2), and a
                       folder, a missing folder or one that cannot be written to is
                       refused (exit 64). Default: the Downloads folder when it can be
                       written to, else the temporary directory, under a name such as
                       Corvantide-OBX-20260304-050607-1A2B3C.cvdiag.
  --samples N          Finish after N completed samples (a marked stall also takes a
                       sample). Packaging takes one last sample of its own.
  --interval SECONDS   Wait SECONDS (default 30, at least 0.01) from the end of one
                       sample to the start of the next.
  --collect-prompts    Include the saved prompts and outputs of the reproduced period,
                       for this collection only. Recording settings are not changed.
                       The saved-prompt status is shown after packaging.
  --add-log PATH       Add a server log of your own (only event metadata is kept); it
                       is in the package however early the collection finishes.
                       Repeat for more; at most four are kept.
  --recover            Package every collection whose collector ended before
                       packaging (killed, crashed, the computer shut down), as it
                       stands: the package says in its READ-ME.txt that it was
                       recovered, holds every sample completed before the end and
                       takes no new sample. Each folder is removed once packaged
                       and each package's path is printed on standard output. With
                       --output, the one interrupted collection goes to PATH (the
                       same checks as above; refused with exit 64 when there are
                       several); else they go where the default above says. With
                       none, it says so and exits 0. A starting collection
                       mentions interrupted collections it finds.
  --list-installations Only find and check the installed copies of Corvantide, list
                       them on standard error (version, build, path, whether the
                       signature and notarization were verified) and exit 0.
                       Nothing is collected.
  --help               Show this help.
  --version            Show the collector's version and build.

Server logs (--add-log and the log command) must be readable regular files. Each
is checked when it is given: standard error says whether it was added or why it
was refused, and a refused log does not count towards the four.

The collection finishes and is packaged:
  - after --samples completed samples, when given;
  - when a sample completes 12 hours or more after the collection began;
  - on SIGINT (Ctrl-C), SIGTERM or SIGHUP (the terminal was closed);
  - on the standard-input line "finish";
  - at once after a sample fails, since no further samples are taken.
Packaging cannot be interrupted: once "Packaging…" is shown, Ctrl-C and the
other signals are ignored until the package is written. Started with nohup,
SIGHUP stays ignored as nohup asked, and the collection outlives the terminal.
A package is never saved inside the collection folder, which packaging removes.

Standard input, one command a line (handled in the order they arrive, after the
sample that is running):
  mark         mark a stall now (as does SIGUSR1)
  log PATH     add a server log; a leading ~/ stands for the home directory
  finish       finish and package
  discard      discard the collection, remove its folder and exit
A log given after "finish" or once packaging has begun is refused: the package
already has its last sample.
Started in the background of a terminal (obx-collect &), the command neither reads
the terminal nor is stopped by it: typed commands are off, and signals serve instead.
Moved to the background later (Ctrl-Z, then bg), it stops reading the terminal
and goes on sampling; typed commands work again after fg.

Output:
  Standard error: one line per installed copy found, before the collection begins;
  one line per completed sample (samples, log sources, marked stops,
  elapsed time) and the collector's messages.
  Standard output: on success, the package's absolute path alone. When the package
  cannot be saved or an existing file is found at the end, the path of the
  collection folder, which is kept with everything collected.
  A closed output (a reader such as head that went away) or a closed terminal never
  ends the collection; the path is printed if it still can be.

Exit status:
  0   the package was saved (with --recover: every interrupted collection was
      packaged, or there was none)
  1   the package could not be saved; the collection folder is kept (with
      --recover: for at least one interrupted collection)
  2   a file already exists at the package path; nothing is replaced
  3   the collection was discarded
  4   the collection could not begin
  5   a signal ended the command before the collection began; nothing was collected
  64  the command line was not understood, or --output cannot take a package
)";
}

} // namespace CollectCommandLine
