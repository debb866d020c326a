#pragma once

#include <filesystem>

namespace OBXInspectFixtures {

// A package written by the collector itself from a product home at every read limit (with the
// fixtures' planted secrets), four added server logs and one marked stall. Created under `base`.
std::filesystem::path makeFullLimitsPackage(const std::filesystem::path& base);

} // namespace OBXInspectFixtures
