#include "core/collection/session/OBXSettings.hpp"

namespace OBXSettings {

std::string supportContact()
{
    return OBX_SUPPORT_CONTACT;
}

std::string packageTypeIdentifier()
{
    return OBX_PACKAGE_TYPE_IDENTIFIER;
}

std::string packageMimeType()
{
    return OBX_PACKAGE_MIME_TYPE;
}

} // namespace OBXSettings
