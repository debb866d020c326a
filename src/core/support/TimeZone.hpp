// The current time zone's identifier and offset, as the system snapshot records them.
#pragma once

#include "core/support/TimeText.hpp"

#include <string>

namespace OBXTimeZone {

// The IANA identifier of the current time zone, such as "Europe/Berlin".
std::string currentIdentifier();

// The current zone's offset from UTC at `instant`, in seconds, east positive.
int utcOffsetSeconds(OBXTime instant);

} // namespace OBXTimeZone
