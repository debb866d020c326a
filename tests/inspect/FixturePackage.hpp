// The collector's own packages of the fixture homes, for the inspector's tests.
#pragma once

#include <filesystem>

namespace OBXInspectFixtures {

// The product homes the collector's packages are made from in the tests.
enum class FixtureHome {
    // At every read limit, with the fixtures' planted secrets, four added server logs.
    fullLimits,
    // The same with every log line recorded.
    everyLineRecorded,
    // The full-limits home with saved prompts, collected with the user's consent.
    promptsCollected,
    // A home without any product file.
    empty,
};

// A package written by the collector itself from `home`, with one marked stall. Created under
// `base`.
std::filesystem::path makeCollectorPackage(const std::filesystem::path& base, FixtureHome home);

inline std::filesystem::path makeFullLimitsPackage(const std::filesystem::path& base)
{
    return makeCollectorPackage(base, FixtureHome::fullLimits);
}

} // namespace OBXInspectFixtures
