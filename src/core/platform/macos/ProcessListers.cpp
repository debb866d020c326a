// The process and socket listers on macOS, which run ps and lsof.
#include "core/platform/ProcessListers.hpp"

namespace OBXProcessListers {

OBXCommandResult processes() noexcept
{
    return OBXCommand::run("/bin/ps", processToolArguments, timeoutSeconds);
}

// The tool's field output names every listening socket; the reader keeps those of `owners`.
OBXCommandResult listeningSockets(std::span<const std::int64_t>) noexcept
{
    return OBXCommand::run("/usr/sbin/lsof", socketToolArguments, timeoutSeconds);
}

} // namespace OBXProcessListers
