/*
 * Each function returns its own std::string built from the matching OBXBuildSettings value, so the
 * caller owns the result.
 */
#include "core/collection/session/OBXSettings.hpp"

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
