// Tests of verifying an installed copy against the signature and assessment tools' prepared outputs.
#include "TestSupport.hpp"
#include "core/installations/InstallationScanner.hpp"
#include "core/installations/InstallationSettings.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

const std::string releaseIdentifier(OBXInstallationSettings::acceptedBundleIdentifiers[0]);
const std::string team(OBXInstallationSettings::expectedTeamIdentifier);
const std::string path = "/Applications/Corvantide.app";
const std::string unreadable = "This copy could not be read as a recognized Corvantide installation.";
const std::string verifiedText = "Signature and notarization verified.";
const std::string unverified
    = "Signature and notarization could not both be verified. You can still collect diagnostics.";

struct ToolRun {
    std::string executable;
    std::vector<std::string> arguments;
};

// Prepared outputs of the three tools, as the signature and assessment tools print them.
struct Tools {
    // The default outputs pass every check, so a test changes just the part it is about.
    OBXCommandResult assessment { 0, path + ": accepted\nsource=Notarized Developer ID\norigin=Developer ID\n" };
    OBXCommandResult display { 0,
        "Executable=" + path + "/Contents/MacOS/Corvantide\nIdentifier=" + releaseIdentifier
            + "\nFormat=app bundle with Mach-O thin (x86_64)\nAuthority=Developer ID Application\nTeamIdentifier="
            + team + "\n" };
    OBXCommandResult strict { 0, "" };
    std::vector<ToolRun> runs;

    OBXToolRunner runner()
    {
        // The function captures this, so the Tools object must outlive the verify call and stay
        // where it is. Outputs changed before the call are seen, because they are read when a tool
        // is run.
        return [this](const std::string& executable, const std::vector<std::string>& arguments) {
            // Runs are kept in call order, which lets a test check the sequence by index.
            runs.push_back({ executable, arguments });
            if (executable == "/usr/sbin/spctl")
                return assessment;
            // Both remaining runs are of codesign, told apart by the first argument: "-d" gets the
            // display output, "--verify" the strict one. front() needs at least one argument.
            return arguments.front() == "-d" ? display : strict;
        };
    }
};

// Answers each read from a list, then repeats the last answer.
struct Reader {
    std::vector<std::optional<OBXInstallation>> answers;
    std::size_t calls = 0;

    OBXBundleReader reader()
    {
        return [this](const std::string& read) {
            EXPECT_EQ(read, path);
            // With one answer, calls 0 and 1 both give index 0; with two, they give 0 and 1, and a
            // third call stays at 1. The list must hold at least one answer, since there is
            // nothing to repeat otherwise.
            const auto answer = answers[std::min(calls, answers.size() - 1)];
            ++calls;
            return answer;
        };
    }
};

// The path and the "142" are fixed, so copies made here differ in version or identifier only.
OBXInstallation copy(std::string version = "1.4.2", std::string bundleID = releaseIdentifier)
{
    return OBXInstallation(path, std::move(version), "142", std::move(bundleID));
}

} // namespace

TEST(InstallationVerification, EveryCheckPassedVerifiesTheCopy)
{
    Tools tools;
    Reader reader { { copy() } };
    const auto before = OBXTimeText::now();
    const auto result = OBXInstallationScanner::verify(copy(), tools.runner(), reader.reader());
    EXPECT_TRUE(result.verified);
    EXPECT_EQ(result.status, verifiedText);
    // Stops the test here if no time was set, because the next lines dereference it.
    ASSERT_TRUE(result.checkedAt);
    EXPECT_GE(*result.checkedAt, before);
    EXPECT_LE(*result.checkedAt, OBXTimeText::now());
    EXPECT_EQ(result.verificationTooltip(),
        "OBX utility has verified installation of a signed and notarized copy of Corvantide v1.4.2 on this Mac.");
    // One read comes before the tools and one more serves to notice a copy that changed meanwhile.
    EXPECT_EQ(reader.calls, 2u);

    // Must hold before the runs are indexed below.
    ASSERT_EQ(tools.runs.size(), 3u);
    EXPECT_EQ(tools.runs[0].executable, "/usr/sbin/spctl");
    EXPECT_EQ(
        tools.runs[0].arguments, (std::vector<std::string> { "--assess", "--type", "execute", "--verbose=2", path }));
    EXPECT_EQ(tools.runs[1].executable, "/usr/bin/codesign");
    EXPECT_EQ(tools.runs[1].arguments, (std::vector<std::string> { "-d", "--verbose=4", path }));
    EXPECT_EQ(tools.runs[2].executable, "/usr/bin/codesign");
    EXPECT_EQ(tools.runs[2].arguments, (std::vector<std::string> { "--verify", "--deep", "--strict", path }));
}

TEST(InstallationVerification, AnyFailedCheckLeavesTheCopyUnverified)
{
    const auto replaceLine = [](std::string text, const std::string& line, const std::string& replacement) {
        // The line must be present: otherwise find gives npos and replace throws, so a case cannot
        // pass by changing nothing.
        return text.replace(text.find(line), line.size(), replacement);
    };
    struct Case {
        const char* name;
        std::function<void(Tools&)> change;
    };
    const std::vector<Case> cases = {
        { "developer-signed, not notarized",
            [&](Tools& tools) {
                // Leaves "source=Developer ID" with status 0, so the text of the source line has
                // to decide, not the exit status.
                tools.assessment.output
                    = replaceLine(tools.assessment.output, "Notarized Developer ID", "Developer ID");
            } },
        { "another team",
            [&](Tools& tools) {
                tools.display.output
                    = replaceLine(tools.display.output, "TeamIdentifier=" + team, "TeamIdentifier=ZZ9");
            } },
        { "another identifier",
            [&](Tools& tools) {
                // The search text includes the identifier's value, so it cannot match inside the
                // "TeamIdentifier=" line.
                tools.display.output = replaceLine(
                    tools.display.output, "Identifier=" + releaseIdentifier, "Identifier=com.example.Other");
            } },
        { "trailing blank after the team",
            [&](Tools& tools) {
                // The team must match to the end of its line; a value that merely starts with the
                // expected team is not enough.
                tools.display.output
                    = replaceLine(tools.display.output, "TeamIdentifier=" + team, "TeamIdentifier=" + team + " ");
            } },
        { "notarization line in the wrong output",
            [&](Tools& tools) {
                // The notarization line counts only in the assessment's output. The assessment's
                // status stays 0 here, so the misplaced line alone must not be accepted.
                tools.display.output += "source=Notarized Developer ID\n";
                tools.assessment.output = "rejected\n";
            } },
        { "assessment failed", [](Tools& tools) { tools.assessment.status = 3; } },
        { "display failed", [](Tools& tools) { tools.display.status = 1; } },
        { "strict verification failed", [](Tools& tools) { tools.strict.status = 1; } },
        { "tool killed at its time-out", [](Tools& tools) { tools.strict.status = 9; } },
        { "tools missing",
            [](Tools& tools) {
                // Status -1 with no output is what the command runner gives for a tool it cannot
                // start.
                tools.assessment = tools.display = tools.strict = { -1, "" };
            } },
    };
    for (const Case& testCase : cases) {
        // Fresh tools for each case keep one case's change from reaching the next.
        Tools tools;
        testCase.change(tools);
        Reader reader { { copy() } };
        const auto result = OBXInstallationScanner::verify(copy(), tools.runner(), reader.reader());
        EXPECT_FALSE(result.verified) << testCase.name;
        EXPECT_EQ(result.status, unverified) << testCase.name;
        EXPECT_EQ(result.verificationTooltip(), unverified) << testCase.name;
        // A failed check is still a completed one, so the time is set, unlike for copies that are
        // not recognized at all.
        EXPECT_TRUE(result.checkedAt) << testCase.name;
    }
}

TEST(InstallationVerification, CopyChangedDuringTheChecksIsUnverified)
{
    // Each second read differs from the first in one field. The last one carries another accepted
    // identifier, so it is the difference between the reads that fails it, not a foreign
    // identifier.
    for (const auto& changed : { copy("1.4.3"), OBXInstallation(path, "1.4.2", "143", releaseIdentifier),
             OBXInstallation(
                 path, "1.4.2", "142", std::string(OBXInstallationSettings::acceptedBundleIdentifiers[1])) }) {
        Tools tools;
        Reader reader { { copy(), changed } };
        const auto result = OBXInstallationScanner::verify(copy(), tools.runner(), reader.reader());
        EXPECT_FALSE(result.verified);
        EXPECT_EQ(result.status, unverified);
    }
    Tools tools;
    // The first read succeeds and the second finds nothing, as when the bundle is removed while
    // the tools run.
    Reader vanished { { copy(), std::nullopt } };
    EXPECT_FALSE(OBXInstallationScanner::verify(copy(), tools.runner(), vanished.reader()).verified);
}

TEST(InstallationVerification, ResultCarriesTheCopyAsReadAgain)
{
    Tools tools;
    // Updated since discovery: the result reports what is installed now.
    Reader reader { { copy("1.5.0") } };
    // The argument says 1.4.2 and both reads say 1.5.0. The reads are compared with each other,
    // not with the argument, so the copy still verifies.
    const auto result = OBXInstallationScanner::verify(copy(), tools.runner(), reader.reader());
    EXPECT_TRUE(result.verified);
    EXPECT_EQ(result.version, "1.5.0");
    EXPECT_EQ(result.path, path);
}

TEST(InstallationVerification, UnrecognisedCopiesReturnAtOnceAsTheyWere)
{
    OBXInstallation checkedBefore = copy();
    // An hour back, so that a newly set time would show up as a difference.
    checkedBefore.checkedAt = OBXTimeText::now() - std::chrono::hours(1);
    // Starts out verified to prove that an earlier success is withdrawn.
    checkedBefore.verified = true;
    checkedBefore.status = verifiedText;

    struct Case {
        const char* name;
        OBXInstallation installation;
        std::vector<std::optional<OBXInstallation>> reads;
        // 0 when the identifier passed in is refused before any read, 1 when the first read
        // decides.
        std::size_t expectedReads;
    };
    OBXInstallation foreign = checkedBefore;
    foreign.bundleID = "com.example.Other";
    const std::vector<Case> cases = {
        { "foreign identifier", foreign, { copy() }, 0 },
        { "vanished", checkedBefore, { std::nullopt }, 1 },
        { "now foreign", checkedBefore, { copy("1.4.2", "com.example.Other") }, 1 },
    };
    for (const Case& testCase : cases) {
        Tools tools;
        Reader reader { testCase.reads };
        const auto result = OBXInstallationScanner::verify(testCase.installation, tools.runner(), reader.reader());
        // Comparing whole objects shows that only verified and status change; the version,
        // identifier and earlier check time stay as passed in, even where the read gave something
        // else.
        OBXInstallation expected = testCase.installation;
        expected.verified = false;
        expected.status = unreadable;
        EXPECT_EQ(result, expected) << testCase.name;
        EXPECT_EQ(result.checkedAt, checkedBefore.checkedAt) << testCase.name;
        EXPECT_TRUE(tools.runs.empty()) << testCase.name;
        EXPECT_EQ(reader.calls, testCase.expectedReads) << testCase.name;
    }
}

// This machine has neither tool, so a real bundle is checked but never verified.
TEST(InstallationVerification, DefaultRunnerWithoutTheToolsReportsUnverified)
{
    TemporaryDirectory directory;
    const auto bundle = directory.path() / "Corvantide.app";
    // An accepted identifier is needed to get past the recognition check and as far as running the
    // tools.
    writeFile(bundle / "Contents" / "Info.plist",
        "{ CFBundleIdentifier = \"" + releaseIdentifier
            + "\"; CFBundleShortVersionString = 1.0; CFBundleVersion = 10; }");
    const auto found = OBXInstallationScanner::readInstallation(bundle.string());
    ASSERT_TRUE(found);
    // Without the last two arguments, verify uses its default runner and reader.
    const auto result = OBXInstallationScanner::verify(*found);
    EXPECT_FALSE(result.verified);
    EXPECT_EQ(result.status, unverified);
    EXPECT_TRUE(result.checkedAt);
}
