// The discovery and verification of the product's installed copies.
#pragma once

#include "core/installations/BundleReader.hpp"
#include "core/installations/Installation.hpp"
#include "core/installations/ToolRunner.hpp"
#include "core/support/ProductBundles.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Finds the installed copies of the product and checks their signatures. Stateless; every
// operation may run on any thread, and none fails: problems only mean fewer or unverified copies.
namespace OBXInstallationScanner {

inline constexpr std::size_t maximumInstallations = 12;
inline constexpr double spotlightTimeoutSeconds = 3;

inline constexpr std::string_view unreadableStatus
    = "This copy could not be read as a recognized Corvantide installation.";
inline constexpr std::string_view verifiedStatus = "Signature and notarization verified.";
inline constexpr std::string_view unverifiedStatus
    = "Signature and notarization could not both be verified. You can still collect diagnostics.";

// The Spotlight query that finds bundles with any accepted identifier.
std::string spotlightQuery();

// At most twelve copies from the system's and the user's application folders and Spotlight,
// under their resolved paths, newest version first. `systemApplications` stands in for
// "/Applications" in tests; the copy directly inside it named "Corvantide.app" wins ties.
std::vector<OBXInstallation> discover(const std::filesystem::path& home,
    const std::filesystem::path& systemApplications = OBXProductFiles::systemApplications);

// `installation` with `verified`, `checkedAt` and `status` set by running the assessment and the
// two signature tools through `runner`, reading the bundle again before and after with `reader`.
OBXInstallation verify(const OBXInstallation& installation, const OBXToolRunner& runner = defaultToolRunner(),
    const OBXBundleReader& reader = readInstallation);

} // namespace OBXInstallationScanner
