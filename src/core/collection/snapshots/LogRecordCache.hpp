#pragma once

#include "core/collection/readers/LogSources.hpp"
#include "core/collection/snapshots/LineCache.hpp"
#include "core/support/Json.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What a log line gave when it was last read. A tail is read again every sample and mostly holds
// the same lines, and the line filters are pure, so each line is filtered and serialised once for
// as long as it stays in a tail. Raw lines are held in memory only, never written.
class OBXLogRecordCache {
public:
    struct Entry {
        // The record's compact text; empty when the line gave no record.
        std::string text;
        // A structured lifecycle record, which is retained. Its value is parsed again from the
        // text, when first retained, rather than held here for every line.
        bool lifecycle = false;
    };

    // Keeps a log's text for the lines given to `lookup`; see OBXLineCache::hold.
    std::string_view hold(std::string text) { return lines_.hold(std::move(text)); }

    // The entry of `line` read as `reading`, made with `filter` unless this or the previous run
    // already made it. `line` must lie in text given to `hold` during this run, or otherwise outlive
    // the next run. Throws the serialiser's OBXError.
    const Entry& lookup(std::string_view line, OBXLogReading reading,
        const std::function<std::optional<Json>(std::string_view)>& filter);

    // Forgets the lines not seen since the previous call, so the cache never holds more than the
    // lines of two runs.
    void endRun() { lines_.endRun(); }

private:
    OBXLineCache<Entry> lines_;
};
