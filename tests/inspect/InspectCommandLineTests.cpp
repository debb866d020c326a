// Tests of obx-inspect's command line: its options, exit statuses, standard input, never replacing files.
#include "SharedPackage.hpp"
#include "TestSupport.hpp"
#include "ZipBuilder.hpp"
#include "core/support/Json.hpp"
#include "inspect/InspectOptions.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Runs the built obx-inspect program through the shell and checks its exit status, standard output
// and standard error; one test calls the option parser directly instead. Arguments pass through
// quoted() into one command line, and inspect() returns the finished run as a ProgramRun. A test's
// scratch directory holds both its inputs and the captured streams, so each run overwrites the
// captures of the run before. The tests expect status 0 for a package that passes, 1 for one with
// findings, and 2 for a refused command line, an unreadable package or a report target that cannot
// be used.
struct ProgramRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Single quotes make the shell take everything literally except a single quote itself. That one
// closes the quoting, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Blocks until the program ends. The captures always go to "stdout" and "stderr" in the scratch
// directory, so a test must not use those names for its own files.
ProgramRun inspect(const std::vector<std::string>& arguments, const TemporaryDirectory& scratch)
{
    std::string command = quoted(OBX_INSPECT_PATH);
    for (const auto& argument : arguments)
        command += " " + quoted(argument);
    const auto output = scratch.path() / "stdout";
    const auto errors = scratch.path() / "stderr";
    // Standard input comes from /dev/null, so a run that reads it sees the end at once instead of
    // waiting on the terminal.
    command += " >" + quoted(output) + " 2>" + quoted(errors) + " </dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, so it has to be decoded. A shell ended
    // by a signal, or one that could not be started, gives -1, which equals no status the tests
    // expect.
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(output), readFile(errors) };
}

TEST(InspectCommandLine, ParsesTheOptionsAndRefusesTheRest)
{
    // The parser takes the arguments without the program's name. The joined form --html=out.html
    // is covered here, the form with a separate value by the runs below.
    const auto parsed = InspectCommandLine::parse({ "--audit", "--html=out.html", "--json", "p.cvdiag" });
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->audit);
    EXPECT_TRUE(parsed.options->json);
    EXPECT_EQ(parsed.options->html, std::filesystem::path("out.html"));
    EXPECT_EQ(parsed.options->package, "p.cvdiag");
    // After "--" nothing is an option any more, so a package name may begin with a dash.
    EXPECT_EQ(InspectCommandLine::parse({ "--", "-odd.cvdiag" }).options->package, "-odd.cvdiag");
    // Refused in turn: no package, two packages, --html without its value, and an unknown option.
    for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>> {
             {}, { "a.cvdiag", "b.cvdiag" }, { "--html" }, { "--frobnicate", "a.cvdiag" } })
        EXPECT_FALSE(InspectCommandLine::parse(refused).options) << refused.size();
}

TEST(InspectCommandLine, ExitsZeroForTheCollectorsPackageAndWritesEveryReport)
{
    TemporaryDirectory scratch;
    const auto html = scratch.path() / "report.html";
    // The text report still goes to standard output when --html writes a second report to a file.
    const ProgramRun text = inspect({ "--audit", "--html", html.string(), sharedFixturePackage().string() }, scratch);
    EXPECT_EQ(text.status, 0) << text.output << text.errors;
    // The padding between label and verdict is part of the expected text, so changing the column
    // width breaks this check.
    EXPECT_NE(text.output.find("Privacy audit       clean\n"), std::string::npos) << text.output;
    EXPECT_NE(readFile(html).find("<!DOCTYPE html>"), std::string::npos);

    const ProgramRun json = inspect({ "--json", sharedFixturePackage().string() }, scratch);
    EXPECT_EQ(json.status, 0);
    // The whole of standard output is parsed, so any line printed besides the JSON would fail
    // here.
    const Json document = Json::parse(json.output);
    EXPECT_EQ(document["passed"], true);
    EXPECT_EQ(document["summary"]["markedStalls"], 1);
}

TEST(InspectCommandLine, ExitsOneForABadPackageAndTwoForABadCommandLine)
{
    TemporaryDirectory scratch;
    const auto bad = scratch.path() / "bad.cvdiag";
    writeFile(bad, "not a zip at all");
    // A file that can be read but is no archive counts as a package with a finding: the JSON
    // report is still printed and names the failed check, and the status is 1 rather than 2.
    const ProgramRun refused = inspect({ "--json", bad.string() }, scratch);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Json::parse(refused.output)["checks"]["counts"]["archive-unreadable"], 1);
    EXPECT_EQ(inspect({ "--bogus" }, scratch).status, 2);
}

// A package that cannot be read at all is no package with findings: the reason goes to
// standard error, nothing to standard output, and the exit status is 2.
TEST(InspectCommandLine, PackagesThatCannotBeReadExitTwoWithTheReason)
{
    TemporaryDirectory scratch;
    const auto fifo = scratch.path() / "fifo.cvdiag";
    // A plain open of a FIFO for reading waits until a writer appears, and none does here. A
    // program that opened it before looking at its type would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto unreadable = scratch.path() / "unreadable.cvdiag";
    writeFile(unreadable, "PK");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    // Permission bits do not stop root from reading a file, so the unreadable case cannot be
    // produced when the tests run as root.
    const bool privileged = geteuid() == 0;
    struct Case {
        std::filesystem::path package;
        // Text that standard error must contain; an empty one marks a case to skip.
        const char* reason;
    };
    for (const auto& [package, reason] :
        std::vector<Case> { { scratch.path() / "missing.cvdiag", "does not exist" }, { scratch.path(), "is a folder" },
            { fifo, "not a regular file" }, { unreadable, privileged ? "" : "cannot be opened for reading" } }) {
        if (std::string_view(reason).empty())
            continue;
        const ProgramRun run = inspect({ "--audit", package.string() }, scratch);
        EXPECT_EQ(run.status, 2) << package;
        EXPECT_EQ(run.output, "") << package;
        EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
    }
}

TEST(InspectCommandLine, DashReadsThePackageFromStandardInput)
{
    TemporaryDirectory scratch;
    // Builds its own command because inspect() ties standard input to /dev/null. Standard error is
    // not redirected here, so it shows up in the test's own output.
    const std::string command = quoted(OBX_INSPECT_PATH) + " --json - <" + quoted(sharedFixturePackage().string())
        + " >" + quoted(scratch.path() / "out");
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    const Json document = Json::parse(readFile(scratch.path() / "out"));
    EXPECT_EQ(document["passed"], true);
    EXPECT_EQ(document["summary"]["markedStalls"], 1);
}

// Swapped arguments, the package named twice, an earlier report, a link: nothing that exists
// is ever replaced, and the refusal comes before anything is read.
TEST(InspectCommandLine, TheReportNeverReplacesAnythingThatExists)
{
    TemporaryDirectory scratch;
    const auto package = scratch.path() / "user.cvdiag";
    // Works on a copy, so that a run which did overwrite the package would not spoil the shared
    // one for other tests in this binary.
    std::filesystem::copy_file(sharedFixturePackage(), package);
    const std::string packageBytes = readFile(package);
    const auto earlier = scratch.path() / "earlier.html";
    writeFile(earlier, "keep me");
    const auto link = scratch.path() / "link.html";
    std::filesystem::create_symlink(earlier, link);
    const auto dangling = scratch.path() / "dangling.html";
    // std::filesystem::exists follows links and reports false for this one, so a check built on it
    // alone would take the name as free.
    std::filesystem::create_symlink(scratch.path() / "nowhere", dangling);
    // The package argument is valid in each of these runs, so the refusal can come only from the
    // target: the package itself, an earlier report, a link to it, a dangling link and a folder.
    for (const auto& target : { package, earlier, link, dangling, scratch.path() }) {
        const ProgramRun run = inspect({ "--html", target.string(), package.string() }, scratch);
        EXPECT_EQ(run.status, 2) << target;
        EXPECT_EQ(run.output, "") << target;
        EXPECT_NE(run.errors.find("will not be written"), std::string::npos) << run.errors;
    }
    // With the arguments swapped, the existing package is the report's target and the package to
    // read does not exist.
    const ProgramRun swapped
        = inspect({ "--html", package.string(), (scratch.path() / "report.html").string() }, scratch);
    EXPECT_EQ(swapped.status, 2);
    EXPECT_EQ(readFile(package), packageBytes);
    EXPECT_EQ(readFile(earlier), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // This file would appear if a report had been written through the dangling link.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "nowhere"));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "report.html"));
    EXPECT_EQ(
        inspect({ "--html", (scratch.path() / "no-folder" / "r.html").string(), package.string() }, scratch).status, 2);

    const auto fresh = scratch.path() / "fresh.html";
    // The same package with an unused name succeeds, which shows that the runs above failed
    // because of their targets.
    EXPECT_EQ(inspect({ "--html", fresh.string(), package.string() }, scratch).status, 0);
    EXPECT_EQ(fileMode(fresh), 0600u);
    std::size_t leftovers = 0;
    // Looks through the top level of the scratch directory after all the runs, refused and
    // successful, and counts names containing ".obx-"; each match adds 1.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        leftovers += entry.path().filename().string().find(".obx-") != std::string::npos;
    EXPECT_EQ(leftovers, 0u);
}

} // namespace
