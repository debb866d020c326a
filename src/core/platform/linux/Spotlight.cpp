// The system index search on Linux, which has no such index and finds nothing.
#include "core/platform/Spotlight.hpp"

namespace OBXSpotlight {

// Linux has no Spotlight; discovery relies on the application folders alone.
OBXCommandResult search(const std::string&, double) noexcept
{
    return {};
}

} // namespace OBXSpotlight
