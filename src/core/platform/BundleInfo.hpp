// Values of the running collector's bundle information, such as its version and build number.
#pragma once

#include <optional>
#include <string>

namespace OBXBundleInfo {

// A string value of the running application's bundle information, absent when the key is
// missing or not a string.
std::optional<std::string> string(const std::string& key);

} // namespace OBXBundleInfo
