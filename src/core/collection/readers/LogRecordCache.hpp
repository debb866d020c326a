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
// bytes and the reading. So each run keeps a fingerprint of every line beside its record, and a
// line found again among the previous run's fingerprints takes its record from there; only lines
// new to the tail are filtered. The lines themselves are not kept past the run: raw lines are held
// in memory only while they are read, never written.
class OBXLogRecordCache {
public:
    using Filter = std::function<std::optional<Json>(std::string_view)>;

    struct Records {
        // The compact record of each line that gave one, each followed by a line feed.
        std::string_view text;
        std::size_t count = 0;
        // The structured lifecycle records among them, in line order.
        std::vector<std::string_view> lifecycle;
    };

    // The records of `lines` read as `reading`, in line order; ends the run. The views returned
    // stay valid until the next run ends. Throws the serialiser's OBXError, and std::length_error
    // for records of 4 GiB or more.
    Records records(const std::vector<std::string_view>& lines, OBXLogReading reading, const Filter& filter);

private:
    // A keyed 128-bit hash of a line's bytes. The key is random for each process, and a line that
    // shared another's fingerprint could only take the record of a line its writer could as well
    // have written.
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
        std::string records;
    };

    class PreviousLines;

    static Fingerprint fingerprintOf(std::string_view line);

    // The two runs swap places rather than move, so that views into a run's records never move.
    Run& current() { return runs_[current_]; }
    Run& previous() { return runs_[1 - current_]; }

    std::array<Run, 2> runs_;
    std::size_t current_ = 0;
};
