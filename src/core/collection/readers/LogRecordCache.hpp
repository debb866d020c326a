// The cache that remembers a log's lines between runs, so that only lines new to a tail are filtered.
#pragma once

#include "core/collection/readers/LogSources.hpp"
#include "core/support/Json.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one log's lines gave when it was last read. A tail is read again every sample and mostly
// holds the same lines, and the line filters are pure: a line's record depends on nothing but its
// bytes and the reading. So each run keeps a fingerprint of every line and where its record lies
// in the run's records text, and a line found again among the previous run's fingerprints takes
// its record from that text; only lines new to the tail are filtered. Neither the lines nor the
// records text are kept past the run: raw lines are held in memory only while they are read, never
// written, and the records text is the file the caller writes, so it is read back from there, and
// used only when it is byte for byte the text the previous run gave.
class OBXLogRecordCache {
public:
    using Filter = std::function<std::optional<Json>(std::string_view)>;
    // The previous run's records text as the caller kept it, when it is `size` bytes long; nothing
    // when it is gone or of another size. Asked for only when a line can take its record from it,
    // so never after a run that gave no record.
    using PreviousRecords = std::function<std::optional<std::string>(std::size_t size)>;

    // Where a record lies in a records text, without its line feed.
    struct Span {
        std::uint32_t begin = 0;
        std::uint32_t length = 0;
    };

    struct Records {
        // The compact record of each line that gave one, each followed by a line feed.
        std::string text;
        std::size_t count = 0;
        // The structured lifecycle records among them, in line order.
        std::vector<Span> lifecycle;

        std::string_view record(Span span) const { return std::string_view(text).substr(span.begin, span.length); }
    };

    // The records of `lines` read as `reading`, in line order; ends the run. Throws the
    // serialiser's OBXError, and std::length_error for records of 4 GiB or more.
    Records records(const std::vector<std::string_view>& lines, OBXLogReading reading, const Filter& filter,
        const PreviousRecords& previousRecords);

private:
    // A keyed hash of a line's bytes, or of a run's records text. The key is random for each
    // process, and a line that shared another's fingerprint could only take the record of a line
    // its writer could as well have written.
    using Fingerprint = std::array<std::uint64_t, 2>;
    struct Line {
        Fingerprint fingerprint {};
        std::uint32_t recordBegin = 0;
        std::uint32_t recordLength = 0;
        bool lifecycle = false;
    };
    struct Run {
        OBXLogReading reading = OBXLogReading::keywordSummaryOnly;
        // In line order.
        std::vector<Line> lines;
        std::size_t recordsSize = 0;
        Fingerprint recordsFingerprint {};
    };

    class PreviousLines;

    static Fingerprint fingerprintOf(std::string_view text);

    Run previous_;
};
