#pragma once

#include "core/installations/OBXInstallation.hpp"
#include "core/platform/OBXCommand.hpp"
#include "core/support/ProductBundles.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs a system tool and returns its status and output; callable from any thread.
using OBXToolRunner = std::function<OBXCommandResult(const std::string& executable, const std::vector<std::string>&)>;
// Reads the bundle at a path as a copy of the product; callable from any thread.
using OBXBundleReader = std::function<std::optional<OBXInstallation>(const std::string& path)>;

// Finds the installed copies of the product and checks their signatures. Stateless; every
// operation may run on any thread, and none fails: problems only mean fewer or unverified copies.
namespace OBXInstallationScanner {

inline constexpr std::size_t maximumInstallations = 12;
inline constexpr double spotlightTimeoutSeconds = 3;
inline constexpr double verificationToolTimeoutSeconds = 12;

inline constexpr std::string_view unreadableStatus
    = "This copy could not be read as a recognized Corvantide installation.";
inline constexpr std::string_view verifiedStatus = "Signature and notarization verified.";
inline constexpr std::string_view unverifiedStatus
    = "Signature and notarization could not both be verified. You can still collect diagnostics.";

// Exactly (case-sensitively) one of the accepted bundle identifiers.
bool isCorvantide(std::string_view bundleID);

// The copy of the product at `path`, which is kept as given, links unresolved; absent when the
// path does not hold a readable bundle of the product with an acceptable version.
std::optional<OBXInstallation> readInstallation(const std::string& path);

// The Spotlight query that finds bundles with any accepted identifier.
std::string spotlightQuery();

// At most twelve copies from the system's and the user's application folders and Spotlight,
// under their resolved paths, newest version first. `systemApplications` stands in for
// "/Applications" in tests; the copy directly inside it named "Corvantide.app" wins ties.
std::vector<OBXInstallation> discover(const std::filesystem::path& home,
    const std::filesystem::path& systemApplications = OBXProductFiles::systemApplications);

// Runs each tool through the command runner with a 12-second time-out.
OBXToolRunner defaultToolRunner();

// `installation` with `verified`, `checkedAt` and `status` set by running the assessment and the
// two signature tools through `runner`, reading the bundle again before and after with `reader`.
OBXInstallation verify(const OBXInstallation& installation, const OBXToolRunner& runner = defaultToolRunner(),
    const OBXBundleReader& reader = readInstallation);

} // namespace OBXInstallationScanner
