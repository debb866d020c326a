// The desktop words on macOS: Finder, "your Mac" and the Applications folders.
#include "core/platform/DesktopWords.hpp"

namespace OBXDesktopWords {

std::string fileBrowser()
{
    return "Finder";
}

std::string thisMachine()
{
    return "your Mac";
}

std::string applicationPlaces()
{
    return "Applications or indexed locations";
}

std::string checkHelp()
{
    return "Verify this copy's code signature and Apple notarization status.";
}

std::string verificationUnavailable()
{
    return {};
}

} // namespace OBXDesktopWords
