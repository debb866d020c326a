// The collector's built-in settings, taken from the build settings.
#include "core/collection/session/Settings.hpp"

#include "core/support/BuildSettings.hpp"

namespace OBXSettings {

std::string supportContact()
{
    return OBXBuildSettings::supportContact;
}

std::string packageTypeIdentifier()
{
    return OBXBuildSettings::packageTypeIdentifier;
}

std::string packageMimeType()
{
    return OBXBuildSettings::packageMimeType;
}

} // namespace OBXSettings
