// Each platform's names for the file browser, the user's machine and where copies are searched.
#pragma once

#include <string>

// The words the window uses for the desktop itself, which differ by platform. The macOS words are
// the original texts; the Linux words say the same in this platform's terms.
namespace OBXDesktopWords {

// "Finder" on macOS.
std::string fileBrowser();
// How a sentence names the user's machine: "your Mac" on macOS.
std::string thisMachine();
// Where the search for installed copies looks: "Applications or indexed locations" on macOS.
std::string applicationPlaces();
// The hover help of a copy's "Check" button.
std::string checkHelp();
// Said of a copy that was not verified, when this platform has no way to verify one; empty on macOS.
std::string verificationUnavailable();

} // namespace OBXDesktopWords
