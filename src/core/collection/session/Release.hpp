// The collector's release version and build number.
#pragma once

#include <string>

// The collector's own version and build, as written into every package.
namespace OBXRelease {

std::string version();
std::string build();

} // namespace OBXRelease
