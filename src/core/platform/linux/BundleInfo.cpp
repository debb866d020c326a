// The bundle information on Linux: the version and build number that the build stamps in.
#include "core/platform/BundleInfo.hpp"

#include "core/support/BuildSettings.hpp"

namespace OBXBundleInfo {

// Linux has no application bundle: the build stamps the version (the CMake project version)
// and the build number into the binary.
std::optional<std::string> string(const std::string& key)
{
    if (key == "CFBundleShortVersionString")
        return std::string(OBXBuildSettings::version);
    if (key == "CFBundleVersion")
        return std::string(OBXBuildSettings::buildNumber);
    return std::nullopt;
}

} // namespace OBXBundleInfo
