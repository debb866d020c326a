#include "SharedPackage.hpp"
#include "TestSupport.hpp"
#include "ZipBuilder.hpp"
#include "core/support/Json.hpp"
#include "inspect/InspectOptions.hpp"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;
    std::string errors;
};

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ProgramRun inspect(const std::vector<std::string>& arguments, const TemporaryDirectory& scratch)
{
    std::string command = quoted(OBX_INSPECT_PATH);
    for (const auto& argument : arguments)
        command += " " + quoted(argument);
    const auto output = scratch.path() / "stdout";
    const auto errors = scratch.path() / "stderr";
    command += " >" + quoted(output) + " 2>" + quoted(errors) + " </dev/null";
    const int raw = std::system(command.c_str());
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(output), readFile(errors) };
}

TEST(InspectCommandLine, ParsesTheOptionsAndRefusesTheRest)
{
    const auto parsed = InspectCommandLine::parse({ "--audit", "--html=out.html", "--json", "p.cvdiag" });
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->audit);
    EXPECT_TRUE(parsed.options->json);
    EXPECT_EQ(parsed.options->html, std::filesystem::path("out.html"));
    EXPECT_EQ(parsed.options->package, "p.cvdiag");
    EXPECT_EQ(InspectCommandLine::parse({ "--", "-odd.cvdiag" }).options->package, "-odd.cvdiag");
    for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>> {
             {}, { "a.cvdiag", "b.cvdiag" }, { "--html" }, { "--frobnicate", "a.cvdiag" } })
        EXPECT_FALSE(InspectCommandLine::parse(refused).options) << refused.size();
}

TEST(InspectCommandLine, ExitsZeroForTheCollectorsPackageAndWritesEveryReport)
{
    TemporaryDirectory scratch;
    const auto html = scratch.path() / "report.html";
    const ProgramRun text = inspect({ "--audit", "--html", html.string(), sharedFixturePackage().string() }, scratch);
    EXPECT_EQ(text.status, 0) << text.output << text.errors;
    EXPECT_NE(text.output.find("Privacy audit       clean\n"), std::string::npos) << text.output;
    EXPECT_NE(readFile(html).find("<!DOCTYPE html>"), std::string::npos);

    const ProgramRun json = inspect({ "--json", sharedFixturePackage().string() }, scratch);
    EXPECT_EQ(json.status, 0);
    const Json document = Json::parse(json.output);
    EXPECT_EQ(document["passed"], true);
    EXPECT_EQ(document["summary"]["markedStalls"], 1);
}

TEST(InspectCommandLine, ExitsOneForABadPackageAndTwoForABadCommandLine)
{
    TemporaryDirectory scratch;
    const auto bad = scratch.path() / "bad.cvdiag";
    writeFile(bad, "not a zip at all");
    const ProgramRun refused = inspect({ "--json", bad.string() }, scratch);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Json::parse(refused.output)["checks"]["counts"]["archive-unreadable"], 1);
    EXPECT_EQ(inspect({ (scratch.path() / "missing.cvdiag").string() }, scratch).status, 1);
    EXPECT_EQ(inspect({ "--bogus" }, scratch).status, 2);
}

// The report replaces what is at its path; a link there is replaced, never followed.
TEST(InspectCommandLine, ReportPathThatIsALinkIsReplacedNotFollowed)
{
    TemporaryDirectory scratch;
    const auto target = scratch.path() / "elsewhere.txt";
    writeFile(target, "keep me");
    const auto link = scratch.path() / "report.html";
    std::filesystem::create_symlink(target, link);
    const ProgramRun run = inspect({ "--html", link.string(), sharedFixturePackage().string() }, scratch);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(readFile(target), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(fileMode(link), 0600u);
}

} // namespace
