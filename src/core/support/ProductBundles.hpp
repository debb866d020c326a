// The product's application bundle locations and the Info.plist the collector reads in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Where the product's application bundles lie and what of them the collector reads: shared by the
// installed-version records and installation discovery. Relative paths lie under the user's home.
namespace OBXProductFiles {

inline constexpr std::string_view systemApplications = "/Applications";
inline constexpr std::string_view homeApplications = "Applications";
inline constexpr std::string_view preferredProductBundle = "/Applications/Corvantide.app";
inline constexpr std::string_view productBundleName = "Corvantide.app";
inline constexpr std::string_view productBundlePrefix = "Corvantide";
inline constexpr std::string_view bundleExtension = "app";
inline constexpr std::string_view bundleInfoPropertyList = "Contents/Info.plist";
inline constexpr std::int64_t propertyListReadLimit = 512'000;

// True when `name` ends in "." and the bundle extension.
constexpr bool hasBundleExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == bundleExtension;
}

} // namespace OBXProductFiles
