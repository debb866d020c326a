// Reads the collector's version and build from its bundle information, "unbundled" without one.
#include "core/collection/session/Release.hpp"

#include "core/platform/BundleInfo.hpp"

namespace OBXRelease {

std::string version()
{
    return OBXBundleInfo::string("CFBundleShortVersionString").value_or("unbundled");
}

std::string build()
{
    return OBXBundleInfo::string("CFBundleVersion").value_or("unbundled");
}

} // namespace OBXRelease
