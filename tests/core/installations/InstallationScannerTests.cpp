// Tests of the installation scanner: accepted identifiers, bundles' property lists, discovery and order.
#include "InstalledCopies.hpp"
#include "TestSupport.hpp"
#include "core/installations/InstallationScanner.hpp"
#include "core/installations/InstallationSettings.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

using namespace OBXInstalledCopies;

namespace {

const std::string release(OBXInstallationSettings::acceptedBundleIdentifiers[0]);
const std::string alpha(OBXInstallationSettings::acceptedBundleIdentifiers[1]);
const std::string organisation(OBXInstallationSettings::acceptedBundleIdentifiers[2]);

std::vector<ExpectedCopy> described(const std::vector<OBXInstallation>& installations)
{
    std::vector<ExpectedCopy> result;
    for (const OBXInstallation& installation : installations) {
        EXPECT_FALSE(installation.verified);
        EXPECT_FALSE(installation.checkedAt);
        EXPECT_EQ(installation.status, "Not checked");
        result.push_back({ installation.path, installation.version, installation.build, installation.bundleID });
    }
    return result;
}

} // namespace

namespace OBXInstalledCopies {
void PrintTo(const ExpectedCopy& copy, std::ostream* out)
{
    *out << copy.path << " " << copy.version << " (" << copy.build << ") " << copy.bundleID;
}
} // namespace OBXInstalledCopies

TEST(InstallationScanner, AcceptsExactlyTheConfiguredIdentifiers)
{
    EXPECT_EQ(OBXInstallationSettings::acceptedBundleIdentifiers[0], "com.corvantide.Corvantide");
    for (const std::string_view identifier : OBXInstallationSettings::acceptedBundleIdentifiers)
        EXPECT_TRUE(OBXInstallationScanner::isCorvantide(identifier)) << identifier;
    for (const std::string_view identifier : { "com.corvantide.corvantide", "com.corvantide.Corvantide ",
             "com.corvantide.Corvantide.beta", "com.corvantide", "" })
        EXPECT_FALSE(OBXInstallationScanner::isCorvantide(identifier)) << identifier;
}

TEST(InstallationScanner, SpotlightQueryNamesEveryIdentifierInOrder)
{
    EXPECT_EQ(OBXInstallationScanner::spotlightQuery(),
        "kMDItemCFBundleIdentifier == '" + release + "' || kMDItemCFBundleIdentifier == '" + alpha
            + "' || kMDItemCFBundleIdentifier == '" + organisation + "'");
}

TEST(InstallationScanner, ReadsBundlesInEveryPropertyListForm)
{
    TemporaryDirectory directory;
    for (const Form form : { Form::xml, Form::binary, Form::text }) {
        const auto bundle = directory.path() / ("Corvantide " + std::to_string(static_cast<int>(form)) + ".app");
        writeBundle(bundle, productKeys(alpha, "1.4.2", "142"), form);
        const auto read = OBXInstallationScanner::readInstallation(bundle.string());
        ASSERT_TRUE(read) << static_cast<int>(form);
        EXPECT_EQ(*read, OBXInstallation(bundle.string(), "1.4.2", "142", alpha));
    }
}

TEST(InstallationScanner, ReadInstallationTableOfBundles)
{
    struct Case {
        const char* name;
        BundleKeys keys;
        std::optional<std::string> build;
    };
    const std::vector<Case> cases = {
        { "no build", productKeys(release, "2.0", ""), "unknown" },
        { "build outside the identifier set", productKeys(release, "2.0", "2<0>"), "unknown" },
        { "version with a parenthesis", productKeys(release, "2.0 (beta)", "1"), std::nullopt },
        { "no version", { { "CFBundleIdentifier", release } }, std::nullopt },
        { "version of 161 characters", productKeys(release, std::string(161, '1'), "1"), std::nullopt },
        { "foreign identifier", productKeys("com.example.Corvantide", "2.0", "1"), std::nullopt },
        { "identifier in other letter case", productKeys("COM.corvantide.Corvantide", "2.0", "1"), std::nullopt },
        { "no identifier", { { "CFBundleShortVersionString", "2.0" } }, std::nullopt },
        { "invalid UTF-8 in the version", productKeys(release, "2.\xFF", "1"), std::nullopt },
        { "invalid UTF-8 in the identifier", productKeys(release + "\xC3", "2.0", "1"), std::nullopt },
        // Read outside any collection, a value that would need hashing has nothing to hash with.
        { "version that looks random", productKeys(release, "Q7fK2mX9pL4vN8rT3wY6", "1"), std::nullopt },
        { "version holding a key", productKeys(release, "2.0 AKIAIOSFODNN7EXAMPLE", "1"), std::nullopt },
        { "build that looks random", productKeys(release, "2.0", "Zq8mW3xY7vK2pL9nB4cR6tH1"), "unknown" },
        { "build holding a key", productKeys(release, "2.0", "ghp_1234567890abcdefghijABCDEFGHIJ0123"), "unknown" },
        { "build of hexadecimal digits", productKeys(release, "2.0", "7f3a9c2e1d4b5a6f7e8d"), "7f3a9c2e1d4b5a6f7e8d" },
        { "build of words and numbers", productKeys(release, "2.0", "2024.10.1-beta.3 RC2"), "2024.10.1-beta.3 RC2" },
    };
    TemporaryDirectory directory;
    for (const Case& testCase : cases) {
        for (const Form form : { Form::xml, Form::text }) {
            const auto bundle = directory.path() / (std::string(testCase.name) + std::to_string(int(form)) + ".app");
            writeBundle(bundle, testCase.keys, form);
            const auto read = OBXInstallationScanner::readInstallation(bundle.string());
            EXPECT_EQ(read ? std::optional(read->build) : std::nullopt, testCase.build) << testCase.name;
        }
    }
}

TEST(InstallationScanner, ReadInstallationKeepsTheUnresolvedPath)
{
    TemporaryDirectory directory;
    writeBundle(directory.path() / "Real.app", productKeys(release, "1.0", "1"), Form::xml);
    std::filesystem::create_directory_symlink(directory.path() / "Real.app", directory.path() / "Corvantide.app");
    const auto link = (directory.path() / "Corvantide.app").string();
    const auto read = OBXInstallationScanner::readInstallation(link);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, link);
    EXPECT_EQ(read->id(), link);
    EXPECT_FALSE(OBXInstallationScanner::readInstallation((directory.path() / "Missing.app").string()));
    EXPECT_FALSE(OBXInstallationScanner::readInstallation(directory.path().string()));
    EXPECT_FALSE(OBXInstallationScanner::readInstallation(""));
}

TEST(InstallationScanner, HostilePropertyListsGiveNoRecord)
{
    TemporaryDirectory directory;
    const auto bundle = directory.path() / "Corvantide.app";
    const auto infoPlist = bundle / "Contents" / "Info.plist";
    const std::string valid = propertyList(productKeys(release, "1.0", "1"), Form::xml);
    const auto read = [&] { return OBXInstallationScanner::readInstallation(bundle.string()); };

    const auto deep = [](std::string_view open, std::string_view close, std::string_view prefix, std::string_view end) {
        std::string text(prefix);
        for (int level = 0; level < 100'000; ++level)
            text += open;
        for (int level = 0; level < 100'000; ++level)
            text += close;
        return text + std::string(end);
    };
    const std::vector<std::pair<const char*, std::string>> hostile = {
        { "truncated XML", valid.substr(0, valid.size() / 2) },
        { "truncated text", propertyList(productKeys(release, "1.0", "1"), Form::text).substr(0, 60) },
        { "truncated binary", propertyList(productKeys(release, "1.0", "1"), Form::binary).substr(0, 80) },
        { "XML nested 100,000 deep",
            deep("<array>", "</array>",
                "<plist><dict><key>CFBundleIdentifier</key><string>" + release
                    + "</string><key>CFBundleShortVersionString</key><string>1</string><key>x</key>",
                "</dict></plist>") },
        { "text nested 100,000 deep",
            deep("(", ")", "{ CFBundleIdentifier = \"" + release + "\"; CFBundleShortVersionString = 1; x = ", "; }") },
        { "text dictionaries nested 100,000 deep",
            deep("{a=", ";}", "{ CFBundleIdentifier = \"" + release + "\"; x = ", "; }") },
        { "one string of 512,000 bytes",
            "{ CFBundleIdentifier = \"" + release + "\"; CFBundleShortVersionString = \"" + std::string(512'000, '1')
                + "\"; }" },
        { "unterminated comment", "{ CFBundleIdentifier = \"" + release + "\"; /* }" },
    };
    for (const auto& [name, bytes] : hostile) {
        writeFile(infoPlist, bytes);
        EXPECT_FALSE(read()) << name;
    }

    // A FIFO is never opened for reading, so nothing waits for a writer.
    std::filesystem::remove(infoPlist);
    ASSERT_EQ(mkfifo(infoPlist.c_str(), 0600), 0);
    EXPECT_FALSE(read());

    // A property list that links out of the bundle is not read, however valid.
    std::filesystem::remove(infoPlist);
    writeFile(directory.path() / "outside.plist", valid);
    std::filesystem::create_symlink(directory.path() / "outside.plist", infoPlist);
    EXPECT_FALSE(read());
    std::filesystem::remove(infoPlist);
    std::filesystem::create_symlink("Info.plist", infoPlist);
    EXPECT_FALSE(read());
}

TEST(InstallationScanner, DiscoversTheCopiesOfAHomeInOrder)
{
    TemporaryDirectory directory;
    const auto home = directory.path() / "home";
    const auto expected = makeHomeWithCopies(home);
    EXPECT_EQ(described(OBXInstallationScanner::discover(home, directory.path() / "none")), expected);
}

TEST(InstallationScanner, PreferredLocationWinsTiesAndVersionsCompareAsNumbers)
{
    TemporaryDirectory directory;
    const auto system = std::filesystem::canonical(directory.path()) / "Applications";
    const auto home = directory.path() / "home";
    writeBundle(home / "Applications" / "Corvantide.app", productKeys(release, "1.9", "1"), Form::xml);
    writeBundle(home / "Applications" / "Corvantide A.app", productKeys(release, "1.10", "1"), Form::text);
    writeBundle(system / "Corvantide B.app", productKeys(release, "1.10", "1"), Form::binary);
    writeBundle(system / "Corvantide.app", productKeys(release, "1.10", "1"), Form::xml);
    writeBundle(system / "Corvantide C.app", productKeys(release, "1.9.1", "1"), Form::xml);

    std::vector<std::string> paths;
    for (const OBXInstallation& installation : OBXInstallationScanner::discover(home, system))
        paths.push_back(installation.path);
    const auto resolved = [](const std::filesystem::path& path) { return std::filesystem::canonical(path).string(); };
    EXPECT_EQ(paths,
        (std::vector<std::string> { resolved(system / "Corvantide.app"), resolved(system / "Corvantide B.app"),
            resolved(home / "Applications/Corvantide A.app"), resolved(system / "Corvantide C.app"),
            resolved(home / "Applications/Corvantide.app") }));
}

TEST(InstallationScanner, StopsAtTwelveCopiesInCandidateOrderThenSorts)
{
    TemporaryDirectory directory;
    const auto applications = std::filesystem::canonical(directory.path()) / "home" / "Applications";
    for (int copy = 0; copy < 15; ++copy)
        writeBundle(applications / ("Corvantide " + std::to_string(copy) + ".app"),
            productKeys(release, "1." + std::to_string(copy), "1"), Form::xml);
    // A bundle that does not count towards the twelve.
    writeBundle(applications / "Corvantide Foreign.app", productKeys("com.example.Other", "1.0", "1"), Form::xml);

    // The candidates come in listing order; the first twelve acceptable ones are kept.
    std::vector<std::string> firstTwelve;
    for (const auto& entry : std::filesystem::directory_iterator(applications)) {
        if (entry.path().filename() != "Corvantide Foreign.app" && firstTwelve.size() < 12)
            firstTwelve.push_back(entry.path().string());
    }
    std::sort(firstTwelve.begin(), firstTwelve.end(), [](const std::string& left, const std::string& right) {
        const auto number = [](const std::string& path) { return std::stoi(path.substr(path.rfind(' ') + 1)); };
        return number(left) > number(right);
    });

    std::vector<std::string> paths;
    for (const OBXInstallation& installation :
        OBXInstallationScanner::discover(directory.path() / "home", directory.path() / "none"))
        paths.push_back(installation.path);
    EXPECT_EQ(paths, firstTwelve);
}
