#include "core/collection/session/OBXSession.hpp"

#include "core/collection/readers/LogEvents.hpp"
#include "core/collection/readers/LogSources.hpp"
#include "core/collection/session/PackageLayout.hpp"
#include "core/collection/snapshots/LifecycleRetention.hpp"
#include "core/support/OBXSafeIO.hpp"

#include <algorithm>
#include <map>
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
    // Each log keeps its own lines from its previous reading only, so no more than one log's
    // previous tail is ever held beside this run's; logs not read in this run are forgotten.
    std::map<std::string, OBXLogRecordCache> caches;
    const auto sources = OBXLogSources::list(home_, systemTemporaryLogs_, extraLogs_);
    const auto readCount = std::min(sources.size(), OBXLogSources::maximumLogs);
    sourceCount_ = 0;
    std::vector<OBXCompactRecord> lifecycle;
    Json coverage = Json::array();
    for (std::size_t position = 0; position < readCount; ++position) {
        const auto& source = sources[position];
        auto tail = OBXSafeIO::readTail(source.file, source.directory, OBXLogEvents::tailLimit);
        if (!tail) {
            coverage.push_back(OBXLogEvents::unavailableEntry(source.eventsName));
            continue;
        }
        ++sourceCount_;
        auto& cache = caches[source.eventsName] = std::move(logRecordCaches_[source.eventsName]);
        const auto readout = OBXLogEvents::read(std::move(*tail), sizeOf(source.file), source.reading, id_, cache);
        write(readout.eventsFile, source.eventsName);
        lifecycle.insert(lifecycle.end(), readout.lifecycle.begin(), readout.lifecycle.end());
        coverage.push_back(OBXLogEvents::coverageEntry(source.eventsName, readout));
    }
    writeDocument(Json { { "observedAt", OBXTimeText::iso8601(OBXTimeText::now()) }, { "logs", std::move(coverage) } },
        OBXPackageLayout::logCoverage);

    logRecordCaches_ = std::move(caches);
    OBXLifecycleRetention::merge(retainedLifecycle_, lifecycleLimitReached_, lifecycle);
    const auto timeline = OBXLifecycleRetention::timeline(retainedLifecycle_);
    if (!timeline.empty())
        write(timeline.jsonLines(), OBXPackageLayout::agentLifecycle);
    if (lastStallMarker_)
        writeStallSummary(timeline.events(), *lastStallMarker_);
    markAvailable("proxy-and-agent-logs", sourceCount_ > 0);
}
