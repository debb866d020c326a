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

} // namespace OBXDesktopWords
