// The installed copy's constructor and its verification tooltip.
#include "core/installations/Installation.hpp"

#include <utility>

// `verified`, `checkedAt` and `status` keep their member defaults, so a new copy starts as not
// checked.
OBXInstallation::OBXInstallation(std::string path_, std::string version_, std::string build_, std::string bundleID_)
    : path(std::move(path_))
    , version(std::move(version_))
    , build(std::move(build_))
    , bundleID(std::move(bundleID_))
{ }

// Until verification succeeds the tooltip is `status` itself, "Not checked" at first.
std::string OBXInstallation::verificationTooltip() const
{
    if (!verified)
        return status;
    return "OBX utility has verified installation of a signed and notarized copy of Corvantide v" + version
        + " on this Mac.";
}
