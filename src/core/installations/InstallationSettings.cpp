#include "core/installations/InstallationSettings.hpp"

namespace OBXInstallationSettings {

const std::array<std::string_view, 3> acceptedBundleIdentifiers
    = { OBX_RELEASE_BUNDLE_ID, OBX_ALPHA_BUNDLE_ID, OBX_ORGANISATION_BUNDLE_ID };

const std::string_view expectedTeamIdentifier = OBX_TEAM_IDENTIFIER;

} // namespace OBXInstallationSettings
