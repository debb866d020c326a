// The desktop words on Linux, where a copy's signature cannot be verified.
#include "core/platform/DesktopWords.hpp"

namespace OBXDesktopWords {

std::string fileBrowser()
{
    return "File Manager";
}

std::string thisMachine()
{
    return "this computer";
}

std::string applicationPlaces()
{
    return "the application folders";
}

std::string checkHelp()
{
    return "Verify this copy's code signature and notarization status. Only macOS can verify them.";
}

std::string verificationUnavailable()
{
    return "Not verified: only macOS can check a copy's signature.";
}

} // namespace OBXDesktopWords
