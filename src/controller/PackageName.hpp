// The names of diagnostic packages.
#pragma once

#include "core/support/TimeText.hpp"

#include <filesystem>
#include <string>

namespace OBXPackageName {

// "Corvantide-OBX-", the local date and time as "yyyyMMdd-HHmmss", "-", six characters of a
// fresh random UUID and ".cvdiag": 44 characters. Every call draws a new suffix, so two names
// made in the same second still differ.
std::string make(OBXTime now);

// `chosen` with ".cvdiag" appended unless its name already ends in it.
std::filesystem::path withExtension(const std::filesystem::path& chosen);

} // namespace OBXPackageName
