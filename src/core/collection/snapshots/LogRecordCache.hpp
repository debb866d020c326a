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
// holds the same lines, shifted towards its start as the log grows, and the line filters are
// pure. So each run finds where the previous tail's end lies in the new tail, byte for byte, and
// a line at the same place there takes its record from the previous run; only lines new to the
// tail are filtered. A log rewritten or replaced since is filtered whole. Raw lines are held in
// memory only, never written.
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

    // Starts a run with `text`, the log's tail, and returns a view of it to split into lines.
    // Throws std::length_error for a text of 4 GiB or more.
    std::string_view hold(std::string text);

    // The records of `lines`, views into the text of this run, read as `reading`; ends the run.
    // The views returned stay valid until the next run ends. Throws the serialiser's OBXError.
    Records records(const std::vector<std::string_view>& lines, OBXLogReading reading, const Filter& filter);

private:
    struct Line {
        std::uint32_t begin = 0;
        std::uint32_t length = 0;
        std::uint32_t recordBegin = 0;
        std::uint32_t recordLength = 0;
        bool lifecycle = false;
    };
    struct Run {
        std::string text;
        OBXLogReading reading = OBXLogReading::keywordSummaryOnly;
        std::vector<Line> lines;
        std::string records;
    };

    // The two runs swap places rather than move, so that views into a run's records never move.
    Run& current() { return runs_[current_]; }
    Run& previous() { return runs_[1 - current_]; }

    std::array<Run, 2> runs_;
    std::size_t current_ = 0;
};
