// The os-release reader from which the Linux system facts take the distribution's name.
#pragma once

#include <string>
#include <string_view>

namespace OBXOsRelease {

// The value of `key` in the text of an os-release file: the first KEY=value line, with one pair of
// matching quotes removed and, inside double quotes, the shell escapes the format allows (\" \\ \$
// \`) resolved. Empty when the key is absent.
std::string value(std::string_view content, std::string_view key);

} // namespace OBXOsRelease
