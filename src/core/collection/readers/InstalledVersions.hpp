// The installed-version records that system.json lists for the product and Xcode bundles.
#pragma once

#include "core/platform/FileStamp.hpp"
#include "core/support/Json.hpp"

#include <filesystem>
#include <map>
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

// What each property list gave when it was last read, by its path.
struct Remembered {
    OBXFileStamp stamp;
    std::optional<Json> record;
};
using Memory = std::map<std::filesystem::path, Remembered>;

// The records of the matching bundles of each directory in turn, in listing order. A directory
// that cannot be listed and a bundle whose property list cannot be read are left out. A property
// list that keeps the stamp `memory` has for it is not read again; `memory` is left holding the
// lists of this scan.
Json scan(const std::vector<std::filesystem::path>& directories, Memory& memory);

} // namespace OBXInstalledVersions
