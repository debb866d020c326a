#pragma once

#include "core/support/Json.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The versions of the product and Xcode copies installed in the application folders.
namespace OBXInstalledVersions {

// "Corvantide.app" itself, or a bundle whose name begins with "Xcode" and whose extension is "app".
bool isVersionedBundle(std::string_view name);

// The installed-version record of the bundle `application` whose Info.plist holds
// `propertyList`; absent when the bytes are not a property list with a dictionary at the top.
std::optional<Json> record(const std::string& application, std::string_view propertyList);

// The records of the matching bundles of each directory in turn, in listing order. A directory
// that cannot be listed and a bundle whose property list cannot be read are left out.
Json scan(const std::vector<std::filesystem::path>& directories);

} // namespace OBXInstalledVersions
