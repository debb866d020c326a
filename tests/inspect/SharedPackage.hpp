// The one full-limits collector package that an inspector test binary shares, as a path and as bytes.
#pragma once

#include <filesystem>
#include <string>

// The collector's full-limits package, made once per test binary and removed at its end.
const std::filesystem::path& sharedFixturePackage();
const std::string& sharedFixturePackageBytes();
