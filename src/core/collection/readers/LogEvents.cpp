// Cuts a log's tail to its last lines, turns them into compact records and writes its coverage entries.
#include "core/collection/readers/LogEvents.hpp"

#include "core/collection/readers/TextLines.hpp"
#include "core/privacy/AgentLifecycle.hpp"
#include "core/privacy/LogSummary.hpp"
#include "core/support/Utf8.hpp"

#include <algorithm>
#include <optional>
#include <utility>

// The spans are offsets, so they stay right when the readout is moved, but the views returned here
// point into this object's `eventsFile` and must not outlive it or a change to it.
std::vector<OBXCompactRecord> OBXLogReadout::lifecycle() const
{
    std::vector<OBXCompactRecord> records;
    records.reserve(lifecycleSpans.size());
    for (const auto span : lifecycleSpans)
        records.push_back({ std::string_view(eventsFile).substr(span.begin, span.length) });
    return records;
}

namespace OBXLogEvents {
namespace {

std::optional<Json> recordOf(std::string_view line, OBXLogReading reading, const OBXUUID& captureID)
{
    // A line that gives no lifecycle record still gets its chance as a summary; other readings go
    // straight to the summary.
    if (reading == OBXLogReading::lifecycleFirst) {
        if (auto record = OBXPrivacy::agentLifecycle(line, captureID))
            return record;
    }
    return OBXPrivacy::logSummary(line);
}

} // namespace

OBXLogLines lastLines(std::string_view text, std::size_t maximum)
{
    OBXLogLines result;
    // Walk backwards so that only the kept lines are ever collected.
    std::size_t end = text.size();
    // With "a\r\n\nb" and a maximum of 1, "b" is kept, the empty line is passed over, and finding
    // "a" sets `cut`.
    while (end > 0) {
        const std::size_t feed = OBXTextLines::lastFeedBefore(text, end);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        std::string_view line = text.substr(begin, end - begin);
        // Only a carriage return that ends a line-feed-terminated line belongs to the line end.
        if (end < text.size() && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty()) {
            // Checked only once another non-empty line turns up, so a text with exactly `maximum`
            // such lines is not reported as cut.
            if (result.lines.size() == maximum) {
                result.cut = true;
                break;
            }
            result.lines.push_back(line);
        }
        if (feed == std::string_view::npos)
            break;
        end = feed;
    }
    std::reverse(result.lines.begin(), result.lines.end());
    return result;
}

OBXLogReadout read(Bytes tail, std::uintmax_t fileSize, OBXLogReading reading, const OBXUUID& captureID,
    OBXLogRecordCache& cache, const OBXLogRecordCache::PreviousRecords& previousEventsFile)
{
    // Taken before the move empties `tail`, and in raw bytes, since lossy decoding can change the
    // length.
    const std::size_t tailSize = tail.size();
    // Most logs are valid UTF-8 and need no decoded copy.
    const std::string text = OBXUtf8::isValid(tail) ? std::move(tail) : OBXUtf8::decodeLossy(tail);
    const OBXLogLines kept = lastLines(text);
    OBXLogReadout readout;
    // A tail of exactly 256,000 bytes counts as limited even if it is the whole file.
    readout.coverage.tailLimitReached = tailSize >= static_cast<std::size_t>(tailLimit)
        || fileSize > static_cast<std::uintmax_t>(tailLimit) || kept.cut;
    // The cache is given the line and the reading but not `captureID`, so one cache must serve a
    // single `captureID`, or reused records would carry results made for another.
    auto records = cache.records(
        kept.lines, reading, [&](std::string_view line) { return recordOf(line, reading, captureID); },
        previousEventsFile);
    readout.coverage.eventCount = records.count;
    // The spans index into `records.text`, so both are taken together; without records the default
    // line feed stays.
    if (records.count > 0) {
        readout.eventsFile = std::move(records.text);
        readout.lifecycleSpans = std::move(records.lifecycle);
    }
    return readout;
}

Json coverageEntry(const std::string& eventsName, const OBXLogCoverage& coverage)
{
    // Zero events means that no line gave a record, not that the log was empty.
    return Json { { "source", eventsName }, { "status", coverage.eventCount == 0 ? "no_matching_events" : "observed" },
        { "eventCount", coverage.eventCount }, { "tailLimitReached", coverage.tailLimitReached } };
}

Json unavailableEntry(const std::string& eventsName)
{
    // The counts are left out, so a log that could not be read differs from one read without
    // events.
    return Json { { "source", eventsName }, { "status", "unavailable" } };
}

} // namespace OBXLogEvents
