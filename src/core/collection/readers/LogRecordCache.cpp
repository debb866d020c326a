// The log record cache's line fingerprints and its reuse of the previous run's records.
#include "core/collection/readers/LogRecordCache.hpp"

#include "core/support/RandomBytes.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

namespace {

XXH64_hash_t fingerprintKey()
{
    static const XXH64_hash_t key = [] {
        std::array<std::uint8_t, sizeof(XXH64_hash_t)> bytes {};
        OBXRandomBytes::fill(bytes);
        return std::bit_cast<XXH64_hash_t>(bytes);
    }();
    return key;
}

std::uint32_t narrowed(std::size_t value)
{
    if (value >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("A log's records of 4 GiB or more cannot be cached.");
    return static_cast<std::uint32_t>(value);
}

} // namespace

OBXLogRecordCache::Fingerprint OBXLogRecordCache::fingerprintOf(std::string_view line)
{
    const XXH128_hash_t hash = XXH3_128bits_withSeed(line.data(), line.size(), fingerprintKey());
    return { hash.low64, hash.high64 };
}

// Logs grow at their end, so once a line of the tail is found in the previous run, the next line
// is most likely the one after it there. A line that is not is looked for further on, a few times
// a run: a tail whose lines are all new costs a few passes over the previous lines, not one each.
class OBXLogRecordCache::PreviousLines {
public:
    explicit PreviousLines(const std::vector<Line>& lines)
        : lines_(lines)
    { }

    const Line* find(const Fingerprint& fingerprint)
    {
        constexpr int searchesPerRun = 8;
        if (next_ < lines_.size() && lines_[next_].fingerprint == fingerprint)
            return &lines_[next_++];
        if (searches_ == searchesPerRun)
            return nullptr;
        ++searches_;
        const auto found = std::find_if(lines_.begin() + static_cast<std::ptrdiff_t>(next_), lines_.end(),
            [&](const Line& line) { return line.fingerprint == fingerprint; });
        if (found == lines_.end())
            return nullptr;
        next_ = static_cast<std::size_t>(found - lines_.begin()) + 1;
        return &*found;
    }

private:
    const std::vector<Line>& lines_;
    std::size_t next_ = 0;
    int searches_ = 0;
};

OBXLogRecordCache::Records OBXLogRecordCache::records(
    const std::vector<std::string_view>& lines, OBXLogReading reading, const Filter& filter)
{
    current_ = 1 - current_;
    Run& run = current();
    run = Run { reading, {}, {} };
    const Run& before = previous();
    const bool reusable = before.reading == reading;

    // First each line's record, from the previous run or filtered afresh, so that the records
    // are then copied into a text of exactly their size: every log's records stay in memory.
    struct Found {
        Fingerprint fingerprint {};
        const Line* same = nullptr;
        std::string fresh;
        bool lifecycle = false;
    };
    std::vector<Found> found(lines.size());
    std::size_t size = 0;
    PreviousLines previousLines(before.lines);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        Found& record = found[index];
        record.fingerprint = fingerprintOf(lines[index]);
        record.same = reusable ? previousLines.find(record.fingerprint) : nullptr;
        if (record.same) {
            record.lifecycle = record.same->lifecycle;
            size += record.same->recordLength;
        } else if (const auto value = filter(lines[index])) {
            record.fresh = OBXJson::compact(*value) + '\n';
            const auto classification = value->find("classification");
            record.lifecycle = classification != value->end() && *classification == "agent_lifecycle";
            size += record.fresh.size();
        }
    }
    narrowed(size);

    run.records.reserve(size);
    run.lines.reserve(lines.size());
    Records result;
    for (const Found& record : found) {
        const auto recordBegin = run.records.size();
        if (record.same)
            run.records.append(before.records, record.same->recordBegin, record.same->recordLength);
        else
            run.records += record.fresh;
        const std::size_t recordLength = run.records.size() - recordBegin;
        if (recordLength > 0)
            ++result.count;
        run.lines.push_back({ record.fingerprint, narrowed(recordBegin), narrowed(recordLength), record.lifecycle });
        if (record.lifecycle)
            // The text never grows past its reserve, so the view stays put.
            result.lifecycle.push_back(std::string_view(run.records).substr(recordBegin, recordLength - 1));
    }
    result.text = run.records;
    // Moved out, not assigned an empty run: a string assigned an empty one keeps its capacity.
    [[maybe_unused]] const Run released = std::move(previous());
    return result;
}
