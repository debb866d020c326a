/*
 * Writes the records drawn from the tail of the agent launches log into the package as JSON lines.
 */
#include "collection/OBXSession.hpp"

#include "collection/LaunchRecords.hpp"
#include "collection/PackageLayout.hpp"
#include "collection/ProductFiles.hpp"
#include "collection/TextLines.hpp"
#include "support/OBXSafeIO.hpp"

namespace {

constexpr const char* launchesName = OBXPackageLayout::agentLaunches;

} // namespace

void OBXSession::launchSnapshot()
{
    const auto log
        = OBXSafeIO::readTail(home_ / OBXProductFiles::agentLaunches, home_, OBXProductFiles::agentLaunchesReadLimit);
    // Marked before the early return, so a log that gave no tail is recorded as unavailable.
    markAvailable(launchesName, log.has_value());
    if (!log)
        return;
    write(OBXTextLines::jsonLines(OBXLaunchRecords::records(*log, startedAt_)), launchesName);
}
