// The bundle identifiers and signing team that mark a copy as the product.
#pragma once

#include <array>
#include <string_view>

// Which bundles are the product and who signs them: settings of the build, fixed per release.
namespace OBXInstallationSettings {

// The product's release build, its alpha build and its build under the maker's organisation, in
// this order: the order of the Spotlight query.
extern const std::array<std::string_view, 3> acceptedBundleIdentifiers;

// The ten-character developer team identifier of the product's release signatures.
extern const std::string_view expectedTeamIdentifier;

} // namespace OBXInstallationSettings
