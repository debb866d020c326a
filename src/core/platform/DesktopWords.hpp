#pragma once

#include <string>

// The words the window uses for the desktop itself, which differ by platform.
namespace OBXDesktopWords {

// "Finder" on macOS.
std::string fileBrowser();
// How a sentence names the user's machine: "your Mac" on macOS.
std::string thisMachine();

} // namespace OBXDesktopWords
