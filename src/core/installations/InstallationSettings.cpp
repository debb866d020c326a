// The accepted bundle identifiers and signing team, taken from the build settings.
#include "core/installations/InstallationSettings.hpp"

#include "core/support/BuildSettings.hpp"

namespace OBXInstallationSettings {

const std::array<std::string_view, 3> acceptedBundleIdentifiers = { OBXBuildSettings::releaseBundleIdentifier,
    OBXBuildSettings::alphaBundleIdentifier, OBXBuildSettings::organisationBundleIdentifier };

const std::string_view expectedTeamIdentifier = OBXBuildSettings::teamIdentifier;

} // namespace OBXInstallationSettings
