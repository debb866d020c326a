#include "core/collection/snapshots/LogRecordCache.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Where the new text's bytes lie in the old one: now[p] == old[p + shift] for every p < length.
struct Overlap {
    std::size_t shift = 0;
    std::size_t length = 0;
};

// The old text's last bytes, found in the new text, tell where the old text ends there; the
// whole overlap is then compared. The latest places come first, as lines are appended to a log;
// a text full of repeats gets a few tries, and then no overlap.
std::optional<Overlap> overlapOf(std::string_view old, std::string_view now)
{
    constexpr std::size_t endingLength = 64;
    constexpr int tries = 4;
    if (old.empty() || now.empty())
        return std::nullopt;
    const std::size_t probe = std::min({ endingLength, old.size(), now.size() });
    const std::string_view ending = old.substr(old.size() - probe);
    std::size_t at = std::min(old.size(), now.size()) - probe;
    for (int attempt = 0; attempt < tries; ++attempt) {
        at = now.rfind(ending, at);
        if (at == std::string_view::npos)
            return std::nullopt;
        const std::size_t length = at + probe;
        const std::size_t shift = old.size() - length;
        if (std::memcmp(now.data(), old.data() + shift, length) == 0)
            return Overlap { shift, length };
        if (at == 0)
            return std::nullopt;
        --at;
    }
    return std::nullopt;
}

std::uint32_t narrowed(std::size_t value)
{
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::string_view OBXLogRecordCache::hold(std::string text)
{
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("A log tail of 4 GiB or more cannot be cached.");
    current_ = 1 - current_;
    current() = Run { std::move(text), {}, {}, {} };
    return current().text;
}

OBXLogRecordCache::Records OBXLogRecordCache::records(
    const std::vector<std::string_view>& lines, OBXLogReading reading, const Filter& filter)
{
    Run& run = current();
    const Run& before = previous();
    run.reading = reading;
    const auto overlap = before.reading == reading ? overlapOf(before.text, run.text) : std::nullopt;

    // First each line's record, from the previous run or filtered afresh, so that the records
    // are then copied into a text of exactly their size: every log's records stay in memory.
    struct Found {
        const Line* same = nullptr;
        std::string fresh;
        bool lifecycle = false;
    };
    std::vector<Found> found(lines.size());
    std::size_t size = 0;
    auto earlier = before.lines.begin();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view text = lines[index];
        const auto begin = static_cast<std::size_t>(text.data() - run.text.data());
        Found& record = found[index];
        if (overlap && begin + text.size() <= overlap->length) {
            const std::size_t there = begin + overlap->shift;
            earlier = std::lower_bound(earlier, before.lines.end(), there,
                [](const Line& candidate, std::size_t at) { return candidate.begin < at; });
            if (earlier != before.lines.end() && earlier->begin == there && earlier->length == text.size())
                record.same = &*earlier;
        }
        if (record.same) {
            record.lifecycle = record.same->lifecycle;
            size += record.same->recordLength;
        } else if (const auto value = filter(text)) {
            record.fresh = OBXJson::compact(*value) + '\n';
            const auto classification = value->find("classification");
            record.lifecycle = classification != value->end() && *classification == "agent_lifecycle";
            size += record.fresh.size();
        }
    }

    run.records.reserve(size);
    run.lines.reserve(lines.size());
    Records result;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const Found& record = found[index];
        const auto recordBegin = run.records.size();
        if (record.same)
            run.records.append(before.records, record.same->recordBegin, record.same->recordLength);
        else
            run.records += record.fresh;
        const std::size_t recordLength = run.records.size() - recordBegin;
        if (recordLength > 0)
            ++result.count;
        run.lines.push_back({ narrowed(static_cast<std::size_t>(lines[index].data() - run.text.data())),
            narrowed(lines[index].size()), narrowed(recordBegin), narrowed(recordLength), record.lifecycle });
        if (record.lifecycle)
            // The text never grows past its reserve, so the view stays put.
            result.lifecycle.push_back(std::string_view(run.records).substr(recordBegin, recordLength - 1));
    }
    result.text = run.records;
    // Moved out, not assigned an empty run: a string assigned an empty one keeps its capacity.
    [[maybe_unused]] const Run released = std::move(previous());
    return result;
}
