// The system index search on macOS, which runs mdfind.
#include "core/platform/Spotlight.hpp"

namespace OBXSpotlight {

OBXCommandResult search(const std::string& query, double timeoutSeconds) noexcept
{
    try {
        return OBXCommand::run("/usr/bin/mdfind", { query }, timeoutSeconds);
    } catch (...) {
        return {};
    }
}

} // namespace OBXSpotlight
