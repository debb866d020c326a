// Parsing obx-inspect's command line, and its usage and help texts.
#include "inspect/InspectOptions.hpp"

#include <string_view>

namespace InspectCommandLine {
namespace {

// Turns the argument list into either filled options or the reason for refusing them, in one pass
// from left to right. The first argument that cannot be accepted ends the pass through refuse,
// which leaves the options absent; an accepted command line carries an empty problem. Whether a
// package was named is settled only after the last argument. The help text starts with the usage
// line, so the synopsis is written once.
ParsedInspectOptions refuse(std::string problem)
{
    return { std::nullopt, std::move(problem) };
}

} // namespace

ParsedInspectOptions parse(const std::vector<std::string>& arguments)
{
    InspectOptions options;
    std::optional<std::filesystem::path> package;
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        // A lone "-" counts as the package, which the help text gives as standard input. After
        // "--" an argument such as "-x.cvdiag" is taken as a path too.
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            // The optional, not an empty path, marks that a package was given, so an empty
            // argument also counts as one and a second is refused.
            if (package)
                return refuse("only one package can be inspected at a time");
            package = std::filesystem::path(arguments[index]);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // Returning at once means that help needs no package and that later arguments go
            // unread: "--help --bogus" shows the help, while "--bogus --help" is refused.
            options.request = InspectOptions::Request::help;
            return { options, "" };
        } else if (argument == "--version") {
            options.request = InspectOptions::Request::version;
            return { options, "" };
        } else if (argument == "--audit") {
            options.audit = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--open") {
            options.open = true;
        } else if (argument == "--html" || argument.starts_with("--html=")) {
            std::string path;
            // "--html=" is seven characters long, so "--html=a.html" gives "a.html". The separate
            // form takes the next argument as it stands and moves the index on, so that the loop
            // does not read the path again as a package.
            if (argument.starts_with("--html="))
                path = std::string(argument.substr(7));
            else if (index + 1 < arguments.size())
                path = arguments[++index];
            // Both "--html=" and a final "--html" arrive here with an empty path.
            if (path.empty())
                return refuse("--html needs the path of the report to write");
            // When the option is repeated, the last path wins.
            options.html = std::filesystem::path(path);
        } else {
            return refuse("unknown option " + std::string(argument));
        }
    }
    if (!package)
        return refuse("no package given");
    options.package = *package;
    return { options, "" };
}

std::string usage()
{
    return "usage: obx-inspect [--audit] [--json] [--html OUT.html] [--open] PACKAGE.cvdiag\n";
}

std::string help()
{
    return usage()
        + "\nReads a Corvantide diagnostic package without extracting it, checks it, and prints a summary.\n"
          "PACKAGE may be - to read it from standard input.\n\n"
          "  --audit          also search every byte for credentials, secret shapes, home folders of any\n"
          "                   user, session identifiers and e-mail addresses, and hold every field to its\n"
          "                   class of value (hash, identifier, word, time, number, URL, free text);\n"
          "                   findings name the place, never the text found\n"
          "  --json           print the verdict, summary and findings as one JSON document\n"
          "  --html OUT.html  also write a self-contained HTML report with the collection's timeline;\n"
          "                   OUT.html must not exist yet: nothing is ever replaced\n"
          "  --open           also show that report in the desktop's browser (xdg-open), from a new file\n"
          "                   in the temporary directory that only you can read; it is left there for\n"
          "                   the browser\n"
          "  --help           print this help\n"
          "  --version        print the version\n\n"
          "The summary opens with the stall verdict: each marker in UTC and local time, the waits\n"
          "open at it with their quiet time, whether lifecycle retention reached its limit, and\n"
          "whether the collector's stall summary agrees with obx-inspect's own pairing.\n\n"
          "Exit status: 0 when every check (and the audit) passed, 1 when something was found,\n"
          "2 when the command line, the package or the report path was refused (the reason is on\n"
          "standard error), 3 when the HTML report could not be written, 4 when it could not be\n"
          "opened.\n";
}

} // namespace InspectCommandLine
