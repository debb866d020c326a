// Writes a full-limits package made by the collector, for the browser test and by hand.
//
// Usage: obx_inspect_fixture_package DIRECTORY   (prints the package's path)

#include "FixturePackage.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: obx_inspect_fixture_package DIRECTORY\n", stderr);
        return 2;
    }
    try {
        std::printf("%s\n", OBXInspectFixtures::makeFullLimitsPackage(argv[1]).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "obx_inspect_fixture_package: %s\n", error.what());
        return 1;
    }
}
