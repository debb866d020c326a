#include "collection/OBXSession.hpp"

#include "collection/LifecycleRetention.hpp"
#include "collection/LogEvents.hpp"
#include "collection/LogSources.hpp"
#include "support/OBXSafeIO.hpp"

#include <algorithm>
#include <system_error>

namespace {

// Only used to tell whether a log was longer than its tail; a file that vanished since counts as uncut.
std::uintmax_t sizeOf(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// Ends the cache's run on every path, so a run that fails part-way never leaves its lines to
// pile up with the next run's.
class CacheRun {
public:
    explicit CacheRun(OBXLogRecordCache& cache)
        : cache_(cache)
    { }
    ~CacheRun() { cache_.endRun(); }
    CacheRun(const CacheRun&) = delete;
    CacheRun& operator=(const CacheRun&) = delete;

private:
    OBXLogRecordCache& cache_;
};

} // namespace

void OBXSession::logSnapshots()
{
    const CacheRun cacheRun(logRecordCache_);
    const auto sources = OBXLogSources::list(home_, systemTemporaryLogs_, extraLogs_);
    const auto readCount = std::min(sources.size(), OBXLogSources::maximumLogs);
    sourceCount_ = 0;
    std::vector<OBXCompactRecord> lifecycle;
    Json coverage = Json::array();
    for (std::size_t position = 0; position < readCount; ++position) {
        const auto& source = sources[position];
        const auto tail = OBXSafeIO::readTail(source.file, source.directory, OBXLogEvents::tailLimit);
        if (!tail) {
            coverage.push_back(OBXLogEvents::unavailableEntry(source.eventsName));
            continue;
        }
        ++sourceCount_;
        auto readout = OBXLogEvents::read(*tail, sizeOf(source.file), source.reading, id_, logRecordCache_);
        write(readout.eventsFile, source.eventsName);
        lifecycle.insert(lifecycle.end(), readout.lifecycle.begin(), readout.lifecycle.end());
        coverage.push_back(OBXLogEvents::coverageEntry(source.eventsName, readout));
    }
    writeDocument(Json { { "observedAt", OBXTimeText::iso8601(OBXTimeText::now()) }, { "logs", std::move(coverage) } },
        "log-coverage.json");

    // The lifecycle records of this run point into the cache, which keeps them until the run ends.
    OBXLifecycleRetention::merge(retainedLifecycle_, lifecycleLimitReached_, lifecycle);
    const auto timeline = OBXLifecycleRetention::timeline(retainedLifecycle_);
    if (!timeline.empty())
        write(timeline.jsonLines(), "agent-lifecycle.jsonl");
    if (lastStallMarker_)
        writeStallSummary(timeline.events(), *lastStallMarker_);
    markAvailable("proxy-and-agent-logs", sourceCount_ > 0);
}
