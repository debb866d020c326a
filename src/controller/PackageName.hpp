#pragma once

#include "core/support/Time.hpp"

#include <string>

namespace OBXPackageName {

// "Corvantide-OBX-", the local date and time as "yyyyMMdd-HHmmss", "-", six characters of a
// fresh random UUID and ".cvdiag": 44 characters. Every call draws a new suffix, so two names
// made in the same second still differ.
std::string make(OBXTime now);

} // namespace OBXPackageName
