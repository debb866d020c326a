#pragma once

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

} // namespace OBXProductFiles
