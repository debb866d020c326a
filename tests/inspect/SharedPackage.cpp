// Makes the shared full-limits package once per test binary, or takes the one ctest already made.
#include "SharedPackage.hpp"

#include "FixturePackage.hpp"
#include "TestSupport.hpp"

#include <cstdlib>

// Under ctest the package is made once by a fixture test and named in the environment; a
// binary run by hand makes its own.
const std::filesystem::path& sharedFixturePackage()
{
    static TemporaryDirectory directory;
    static const std::filesystem::path package = [] {
        if (const char* made = std::getenv("OBX_INSPECT_FIXTURE_PACKAGE"); made && std::filesystem::exists(made))
            return std::filesystem::path(made);
        return OBXInspectFixtures::makeFullLimitsPackage(directory.path());
    }();
    return package;
}

const std::string& sharedFixturePackageBytes()
{
    static const std::string bytes = readFile(sharedFixturePackage());
    return bytes;
}
