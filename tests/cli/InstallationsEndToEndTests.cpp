// The built obx-collect's --list-installations and the copies its package reports, end to end.
#include "CollectProcess.hpp"
#include "InstalledCopies.hpp"
#include "TestSupport.hpp"
#include "core/support/Json.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

const std::string unverified
    = "Signature and notarization could not both be verified. You can still collect diagnostics.";

// A home with installed copies, and the lines obx-collect shows for them.
struct MachineWithCopies {
    MachineWithCopies()
    {
        // The member initializers have already set the paths here, so the body only has to create
        // what they name.
        std::filesystem::create_directories(temporary);
        std::filesystem::create_directories(work);
        copies = OBXInstalledCopies::makeHomeWithCopies(home);
    }

    std::unique_ptr<CollectProcess> run(const std::vector<std::string>& arguments) const
    {
        return std::make_unique<CollectProcess>(arguments, home, temporary, work);
    }

    // The copy's path with the home directory as "~".
    std::string shown(const OBXInstalledCopies::ExpectedCopy& copy) const
    {
        const std::string prefix = home.string();
        // The added slash keeps a sibling such as /r/home2 from counting as inside /r/home.
        // Cutting only the prefix then turns /r/home/A into ~/A.
        EXPECT_TRUE(copy.path.starts_with(prefix + "/")) << copy.path;
        return "~" + copy.path.substr(prefix.size());
    }

    std::vector<std::string> expectedLines() const
    {
        std::vector<std::string> result;
        for (const auto& copy : copies)
            result.push_back(
                "Corvantide " + copy.version + " (build " + copy.build + ") at " + shown(copy) + ": " + unverified);
        return result;
    }

    // Members initialize in declaration order, so root has to stay above the paths derived from
    // it.
    TemporaryDirectory root;
    // canonical() needs an existing path, so it resolves the root and the home name is appended
    // afterwards.
    std::filesystem::path home = std::filesystem::canonical(root.path()) / "home";
    std::filesystem::path temporary = root.path() / "tmp";
    std::filesystem::path work = root.path() / "work";
    std::vector<OBXInstalledCopies::ExpectedCopy> copies;
};

// Keeps the order of the text and also takes a last line without a newline: "a\nab" with prefix
// "a" gives "a" and "ab".
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const auto line = text.substr(start, end - start);
        if (line.starts_with(prefix))
            result.push_back(line);
        start = end + 1;
    }
    return result;
}

} // namespace

TEST(InstallationsEndToEndTests, ListInstallationsShowsEveryCopyAndCollectsNothing)
{
    MachineWithCopies machine;
    auto run = machine.run({ "--list-installations" });
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    EXPECT_EQ(run->standardOutput(), "");
    EXPECT_EQ(linesStartingWith(run->standardError(), "Corvantide "), machine.expectedLines());
    EXPECT_TRUE(std::filesystem::is_empty(machine.temporary));

    // The same machine is reused with an empty home, so the copies are the only thing that
    // changed.
    std::filesystem::remove_all(machine.home);
    std::filesystem::create_directories(machine.home);
    auto empty = machine.run({ "--list-installations" });
    ASSERT_EQ(empty->wait(), 0);
    EXPECT_EQ(empty->standardError(), "No installed copy of Corvantide was found.\n");
}

TEST(InstallationsEndToEndTests, ThePackageReportsTheCopiesFoundBeforeTheCollectionBegan)
{
    MachineWithCopies machine;
    const auto output = machine.work / "support.cvdiag";
    auto run = machine.run({ "--samples", "1", "--output", output.string() });
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    const auto errors = run->standardError();
    EXPECT_EQ(linesStartingWith(errors, "Corvantide "), machine.expectedLines());
    // The copies are listed before the collection begins.
    EXPECT_LT(errors.find("Corvantide "), errors.find("Collecting."));

    const auto package = Json::parse(inspectPackage(output));
    // The inspection result holds system.json as a string, so it needs a second parse.
    const auto system = Json::parse(package["texts"]["system.json"].get<std::string>());
    const auto& checks = system["verifiedInstallationChecks"];
    // The loop indexes the copies by check number, so a difference in size must stop the test
    // here.
    ASSERT_EQ(checks.size(), machine.copies.size()) << checks.dump();
    const std::regex timestamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    for (std::size_t index = 0; index < checks.size(); ++index) {
        const auto& copy = machine.copies[index];
        const auto& check = checks[index];
        EXPECT_EQ(check["path"], machine.shown(copy));
        EXPECT_EQ(check["version"], copy.version);
        EXPECT_EQ(check["build"], copy.build);
        EXPECT_EQ(check["signatureAndNotarizationVerified"], false);
        EXPECT_TRUE(std::regex_match(check["checkedAt"].get<std::string>(), timestamp)) << check.dump();
        // The five fields are the ones compared above; an added field fails here.
        EXPECT_EQ(check.size(), 5u);
    }
}
