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

} // namespace OBXDesktopWords
