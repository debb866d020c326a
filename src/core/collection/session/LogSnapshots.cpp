// The session's log snapshots: events files, log coverage, agent lifecycle and the stall summary.
#include "core/collection/session/Session.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/readers/LogEvents.hpp"
#include "core/collection/readers/LogSources.hpp"
#include "core/collection/snapshots/LifecycleRetention.hpp"
#include "core/collection/snapshots/StallSummary.hpp"
#include "core/platform/FileStamp.hpp"
#include "core/support/SafeIO.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace {

// Only used to tell whether a log was longer than its tail; a file that vanished since counts as uncut.
std::uintmax_t sizeOf(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

} // namespace

void OBXSession::logSnapshots()
{
    const auto sources = OBXLogSources::list(home_, systemTemporaryLogs_, extraLogs_);
    const auto readCount = std::min(sources.size(), OBXLogSources::maximumLogs);
    sourceCount_ = 0;
    std::set<std::string> readNow;
    Json coverage = Json::array();
    for (std::size_t position = 0; position < readCount; ++position) {
        const auto& source = sources[position];
        // Taken before reading: a change during the read shows in the next sample's stamp.
        const auto stamp = OBXFileStamps::settled(source.file);
        LogState& state = logStates_[source.eventsName];
        const bool unchanged = stamp && state.stamp == stamp && state.reading == source.reading;
        std::optional<Bytes> tail;
        if (!unchanged) {
            state.stamp.reset();
            tail = OBXSafeIO::readTail(source.file, source.directory, OBXLogEvents::tailLimit);
            if (!tail) {
                coverage.push_back(OBXLogEvents::unavailableEntry(source.eventsName));
                continue;
            }
        }
        ++sourceCount_;
        if (tail) {
            OBXLogReadout readout;
            try {
                readout = OBXLogEvents::read(std::move(*tail), sizeOf(source.file), source.reading, id_, state.cache,
                    [&](std::size_t size) { return writtenText(source.eventsName, size); });
            } catch (...) {
                logStates_.erase(source.eventsName);
                throw;
            }
            state.reading = source.reading;
            write(readout.eventsFile, source.eventsName);
            state.stamp = stamp;
            state.coverage = readout.coverage;
            // Only a log read again can add a record: the retained records never leave, so those
            // of an unchanged log are there already or were dropped at the cap, which still holds.
            OBXLifecycleRetention::merge(retainedLifecycle_, lifecycleLimitReached_, readout.lifecycle());
        }
        readNow.insert(source.eventsName);
        coverage.push_back(OBXLogEvents::coverageEntry(source.eventsName, state.coverage));
    }
    writeDocument(Json { { "observedAt", OBXTimeText::iso8601(OBXTimeText::now()) }, { "logs", std::move(coverage) } },
        OBXPackageLayout::logCoverage);

    // Each log keeps its previous reading only while it is read; logs not read in this run are
    // forgotten.
    std::erase_if(logStates_, [&](const auto& entry) { return !readNow.contains(entry.first); });
    const auto timeline = OBXLifecycleRetention::timeline(retainedLifecycle_);
    if (!timeline.empty())
        write(timeline.jsonLines(), OBXPackageLayout::agentLifecycle);
    if (lastStallMarker_)
        writeStallSummary(timeline.events(), *lastStallMarker_);
    markAvailable("proxy-and-agent-logs", sourceCount_ > 0);
}

void OBXSession::writeStallSummary(const std::vector<Json>& events, const std::string& marker)
{
    writeDocument(OBXStallSummary::document(events, marker, lifecycleLimitReached_), OBXPackageLayout::stallSummary);
}
