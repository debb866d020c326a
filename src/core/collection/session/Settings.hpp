// The support contact and package type names that the collector is built with.
#pragma once

#include <string>

// The collector's built-in settings; it reads no configuration file of its own.
namespace OBXSettings {

// Shown in the window and written into every package's manifest and read-me.
std::string supportContact();

// The exported content type of ".cvdiag" packages, a kind of ZIP archive.
std::string packageTypeIdentifier();
// The same type as the Linux desktop names it (a subclass of "application/zip").
std::string packageMimeType();

} // namespace OBXSettings
