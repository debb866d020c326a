// The session's launch snapshot: the agent launcher's log written as agent-launches.jsonl.
#include "core/collection/session/Session.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/LaunchRecords.hpp"
#include "core/support/SafeIO.hpp"

namespace {

constexpr const char* launchesName = OBXPackageLayout::agentLaunches;

} // namespace

void OBXSession::launchSnapshot()
{
    if (launchesSource_.unchanged(home_ / OBXProductFiles::agentLaunches))
        return;
    const auto log
        = OBXSafeIO::readTail(home_ / OBXProductFiles::agentLaunches, home_, OBXProductFiles::agentLaunchesReadLimit);
    markAvailable(launchesName, log.has_value());
    if (!log)
        return;
    write(OBXLaunchRecords::jsonLines(*log, startedAt_, launchRecordCache_,
              [this](std::size_t size) { return writtenText(launchesName, size); }),
        launchesName);
    launchesSource_.written();
}
