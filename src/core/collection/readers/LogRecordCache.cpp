// The log record cache's line fingerprints and its reuse of the previous run's records.
#include "core/collection/readers/LogRecordCache.hpp"

#include "core/support/RandomBytes.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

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

OBXLogRecordCache::Fingerprint OBXLogRecordCache::fingerprintOf(std::string_view text)
{
    const XXH128_hash_t hash = XXH3_128bits_withSeed(text.data(), text.size(), fingerprintKey());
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

OBXLogRecordCache::Records OBXLogRecordCache::records(const std::vector<std::string_view>& lines, OBXLogReading reading,
    const Filter& filter, const PreviousRecords& previousRecords)
{
    // Taken out first: a run that throws leaves nothing to reuse.
    const Run before = std::exchange(previous_, Run { reading, {}, 0, {} });
    const bool reusable = before.reading == reading;

    // First each line's fingerprint and its place in the previous run, then, only if a record can
    // be taken from there, the previous text, then the records of the other lines.
    struct Found {
        Fingerprint fingerprint {};
        const Line* same = nullptr;
        std::string fresh;
        bool lifecycle = false;
    };
    std::vector<Found> found(lines.size());
    bool takesPreviousRecords = false;
    PreviousLines previousLines(before.lines);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        Found& record = found[index];
        record.fingerprint = fingerprintOf(lines[index]);
        record.same = reusable ? previousLines.find(record.fingerprint) : nullptr;
        takesPreviousRecords = takesPreviousRecords || (record.same && record.same->recordLength > 0);
    }
    std::optional<std::string> previousText;
    if (takesPreviousRecords) {
        previousText = previousRecords(before.recordsSize);
        if (previousText
            && (previousText->size() != before.recordsSize
                || fingerprintOf(*previousText) != before.recordsFingerprint))
            previousText.reset();
    }

    // The records are then copied into a text of exactly their size.
    std::size_t size = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        Found& record = found[index];
        if (record.same && (record.same->recordLength == 0 || previousText)) {
            record.lifecycle = record.same->lifecycle;
            size += record.same->recordLength;
            continue;
        }
        record.same = nullptr;
        if (const auto value = filter(lines[index])) {
            record.fresh = OBXJson::compact(*value) + '\n';
            const auto classification = value->find("classification");
            record.lifecycle = classification != value->end() && *classification == "agent_lifecycle";
            size += record.fresh.size();
        }
    }
    narrowed(size);

    Run run { reading, {}, 0, {} };
    run.lines.reserve(lines.size());
    Records result;
    result.text.reserve(size);
    for (const Found& record : found) {
        const auto recordBegin = result.text.size();
        if (!record.same)
            result.text += record.fresh;
        else if (record.same->recordLength > 0)
            result.text.append(*previousText, record.same->recordBegin, record.same->recordLength);
        const std::size_t recordLength = result.text.size() - recordBegin;
        if (recordLength > 0)
            ++result.count;
        run.lines.push_back({ record.fingerprint, narrowed(recordBegin), narrowed(recordLength), record.lifecycle });
        if (record.lifecycle)
            result.lifecycle.push_back({ narrowed(recordBegin), narrowed(recordLength - 1) });
    }
    run.recordsSize = result.text.size();
    run.recordsFingerprint = fingerprintOf(result.text);
    previous_ = std::move(run);
    return result;
}
