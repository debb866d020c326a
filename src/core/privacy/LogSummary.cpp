// The keyword summary of a log line: its keyword, time and numeric measures, and nothing else of it.
#include "core/privacy/LogSummary.hpp"

#include "core/privacy/LogNumber.hpp"
#include "core/privacy/RecordVocabulary.hpp"
#include "core/privacy/Regex.hpp"
#include "core/privacy/RegexSearch.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace OBXPrivacy {
namespace {

using OBXRegexSearch::Span;

constexpr const auto& keywords = OBXRecordVocabulary::logKeywords;

// The keyword scan compares a second character before the whole keyword.
static_assert(std::ranges::all_of(keywords, [](std::string_view keyword) { return keyword.size() >= 2; }));

constexpr std::int32_t loggedTimeLength = 40;

// The record's keys in byte order, the order in which the written object keeps them, so the
// record can be built by appending at its end instead of searching for each key.
enum class Field : std::size_t {
    classification,
    duration,
    elapsed,
    elapsedSeconds,
    event,
    keepalives,
    loggedTime,
    status,
    total,
    waited,
};

constexpr std::array<std::string_view, 10> fieldNames { "classification", "duration", "elapsed", "elapsedSeconds",
    "event", "keepalives", "loggedTime", "status", "total", "waited" };
static_assert(std::is_sorted(fieldNames.begin(), fieldNames.end()));

class SortedRecord {
public:
    void set(Field field, Json value) { values_[static_cast<std::size_t>(field)] = std::move(value); }

    Json take()
    {
        Json::object_t fields;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i])
                fields.emplace_hint(fields.end(), fieldNames[i], std::move(*values_[i]));
        }
        return Json(std::move(fields));
    }

private:
    std::array<std::optional<Json>, fieldNames.size()> values_;
};

struct Measure {
    Field field;
    OBXRegex pattern;
};

OBXRegex measurePattern(std::string_view name)
{
    return OBXRegex("\\b" + std::string(name) + "[=: ]+([0-9]+(?:\\.[0-9]+)?)");
}

const std::array<Measure, 6>& measures()
{
    static const std::array<Measure, 6> table { {
        { Field::waited, measurePattern("waited") },
        { Field::total, measurePattern("total") },
        { Field::keepalives, measurePattern("keepalives") },
        { Field::status, measurePattern("status") },
        { Field::duration, measurePattern("duration") },
        { Field::elapsed, measurePattern("elapsed") },
    } };
    return table;
}

const OBXRegex& timestampPattern()
{
    static const OBXRegex pattern("\\d{4}-\\d{2}-\\d{2}[T ][0-9:.+Z-]+");
    return pattern;
}

const OBXRegex& elapsedSecondsPattern()
{
    static const OBXRegex pattern("after [0-9]+s");
    return pattern;
}

// For each byte, the set of keywords (bit i for keyword i) that begin with it.
constexpr std::array<std::uint16_t, 256> keywordsByFirstByte = [] {
    std::array<std::uint16_t, 256> table {};
    for (std::size_t i = 0; i < keywords.size(); ++i)
        table[static_cast<unsigned char>(keywords[i].front())] |= static_cast<std::uint16_t>(1u << i);
    return table;
}();

// The keyword earliest in the table that occurs anywhere in `lowered`, found in one pass over
// the line rather than one search per keyword.
std::optional<std::string_view> keywordOf(std::string_view lowered) noexcept
{
    std::size_t best = keywords.size();
    // The keywords that could still improve on `best`: those earlier in the table.
    unsigned wanted = (1u << best) - 1;
    for (std::size_t position = 0; position < lowered.size() && wanted != 0; ++position) {
        unsigned candidates = keywordsByFirstByte[static_cast<unsigned char>(lowered[position])] & wanted;
        const std::string_view rest = lowered.substr(position);
        for (; candidates != 0; candidates &= candidates - 1) {
            const auto index = static_cast<std::size_t>(std::countr_zero(candidates));
            const std::string_view keyword = keywords[index];
            // The second character rules out most candidates before a full comparison.
            if (rest.size() >= keyword.size() && rest[1] == keyword[1] && rest.starts_with(keyword)) {
                best = index;
                wanted = (1u << best) - 1;
                break;
            }
        }
    }
    if (best == keywords.size())
        return std::nullopt;
    return keywords[best];
}

// Lower-cases the ASCII letters of `text` into `lowered`; false when `text` holds any byte
// outside ASCII, in which case `lowered` is meaningless. Eight bytes are handled at a time:
// in each byte the high bit of (b + 0x80 - 'A') XOR (b + 0x80 - 'Z' - 1) is set exactly
// when b is a capital letter, and shifting that bit down to 0x20 gives the letter's case bit.
bool lowerCaseASCII(std::string_view text, std::string& lowered)
{
    static constexpr std::uint64_t ones = 0x0101010101010101;
    static constexpr std::uint64_t highBits = 0x80 * ones;
    lowered.resize(text.size());
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        seen |= word;
        const std::uint64_t low = word & ~highBits;
        const std::uint64_t capital
            = ((low + (0x80 - 'A') * ones) ^ (low + (0x80 - 'Z' - 1) * ones)) & ~word & highBits;
        word |= capital >> 2;
        std::memcpy(lowered.data() + i, &word, 8);
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        seen |= c;
        lowered[i] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
    }
    return (seen & highBits) == 0;
}

// Fills `text` with the UTF-16 form of ASCII `bytes`, reusing its storage.
void setASCII(icu::UnicodeString& text, std::string_view bytes)
{
    const auto length = static_cast<std::int32_t>(bytes.size());
    char16_t* buffer = text.getBuffer(length);
    if (!buffer) {
        text.setToBogus();
        return;
    }
    for (std::int32_t i = 0; i < length; ++i)
        buffer[i] = static_cast<char16_t>(bytes[static_cast<std::size_t>(i)]);
    text.releaseBuffer(length);
}

// Buffers reused from line to line on one thread, so that summarising a line costs no
// allocation for its lower-cased and UTF-16 copies.
struct Scratch {
    std::string lowered;
    icu::UnicodeString originalText;
    icu::UnicodeString loweredText;
};

// Storage kept for the next line is bounded; a huge line's buffers are given back.
constexpr std::size_t retainedScratchBytes = 64 * 1024;

// The line in the two forms the classifier reads: as written (for the timestamp) and
// lower-cased (for the keyword and the measures). The UTF-16 copies the regular expressions
// need are made only when a pattern actually runs. For an ASCII line, ASCII lower-casing is
// exactly what full Unicode lower-casing gives and byte offsets equal UTF-16 indexes, so a
// plain substring hit can tell the matcher where to start and matches are cut from the bytes.
class Line {
public:
    explicit Line(std::string_view original)
        : original_(original)
        , scratch_(threadScratch())
    {
        ascii_ = lowerCaseASCII(original, scratch_.lowered);
        if (!ascii_) {
            scratch_.loweredText = OBXUnicode::fromUTF8(original);
            scratch_.loweredText.toLower(icu::Locale::getRoot());
            scratch_.lowered.clear();
            scratch_.loweredText.toUTF8String(scratch_.lowered);
            loweredReady_ = true;
        }
    }

    ~Line()
    {
        if (original_.size() > retainedScratchBytes || scratch_.lowered.capacity() > retainedScratchBytes)
            scratch_ = Scratch {};
    }

    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    std::string_view original() const noexcept { return original_; }
    std::string_view lowered() const noexcept { return scratch_.lowered; }

    const icu::UnicodeString& originalText()
    {
        if (!originalReady_) {
            setUTF16(scratch_.originalText, original_);
            originalReady_ = true;
        }
        return scratch_.originalText;
    }

    const icu::UnicodeString& loweredText()
    {
        if (!loweredReady_) {
            setUTF16(scratch_.loweredText, scratch_.lowered);
            loweredReady_ = true;
        }
        return scratch_.loweredText;
    }

    // Where a match that must begin at or after the byte `offset` can start searching; the
    // whole line when offsets and UTF-16 indexes differ.
    std::int32_t searchStart(std::size_t offset) const noexcept
    {
        return ascii_ ? static_cast<std::int32_t>(offset) : 0;
    }

    // At most `characters` code points of a span of the line as written.
    std::string originalPrefix(Span span, std::int32_t characters)
    {
        if (ascii_)
            return std::string(original_.substr(bytes(span.start), bytes(std::min(span.end - span.start, characters))));
        const auto& text = originalText();
        const std::int32_t end = std::min(span.end, text.moveIndex32(span.start, characters));
        return OBXUnicode::toUTF8(text.tempSubStringBetween(span.start, end));
    }

    std::string lowered(Span span)
    {
        if (ascii_)
            return std::string(lowered().substr(bytes(span.start), bytes(span.end - span.start)));
        return OBXUnicode::toUTF8(loweredText().tempSubStringBetween(span.start, span.end));
    }

private:
    static Scratch& threadScratch()
    {
        thread_local Scratch scratch;
        return scratch;
    }

    static std::size_t bytes(std::int32_t index) noexcept { return static_cast<std::size_t>(index); }

    void setUTF16(icu::UnicodeString& text, std::string_view bytes) const
    {
        if (ascii_)
            setASCII(text, bytes);
        else
            text = OBXUnicode::fromUTF8(bytes);
    }

    std::string_view original_;
    Scratch& scratch_;
    bool ascii_ = false;
    bool originalReady_ = false;
    bool loweredReady_ = false;
};

std::size_t digitsAt(std::string_view text, std::size_t position)
{
    std::size_t end = position;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end - position;
}

// Whether exactly two digits stand at `position`, after `separator` when one is given.
bool twoDigitField(std::string_view text, std::size_t position, char separator = 0)
{
    if (separator) {
        if (position >= text.size() || text[position] != separator)
            return false;
        ++position;
    }
    return digitsAt(text, position) == 2;
}

// The length of the part of a timestamp match that forms a date and time: the date, then after
// "T" or a blank the hours and minutes, seconds, a fraction of up to nine digits and a zone, each
// only when it is whole. Digits running on past a field are never kept.
std::size_t dateTimeLength(std::string_view match)
{
    // The date is the match's first ten characters, its digits possibly outside ASCII; the rest of
    // the match is ASCII, and its separator is the first "T" or blank.
    std::size_t position = match.find_first_of("T ");
    if (position == std::string_view::npos)
        return match.size();
    const std::size_t dateEnd = position;
    ++position;
    if (!twoDigitField(match, position) || !twoDigitField(match, position + 2, ':'))
        return dateEnd;
    position += 5;
    if (twoDigitField(match, position, ':'))
        position += 3;
    if (position < match.size() && match[position] == '.') {
        const std::size_t fraction = digitsAt(match, position + 1);
        if (fraction >= 1 && fraction <= 9)
            position += 1 + fraction;
    }
    if (position < match.size() && match[position] == 'Z')
        return position + 1;
    if (position < match.size() && (match[position] == '+' || match[position] == '-')) {
        const std::size_t hours = position + 1;
        const std::size_t hourDigits = digitsAt(match, hours);
        if (hourDigits == 2 && twoDigitField(match, hours + 2, ':'))
            return position + 6;
        if (hourDigits == 4)
            return position + 5;
        if (hourDigits == 2)
            return position + 3;
    }
    return position;
}

std::optional<std::string> loggedTime(Line& line)
{
    // Every match holds a hyphen four digits after its start.
    const std::size_t hyphen = line.original().find('-');
    if (hyphen == std::string_view::npos)
        return std::nullopt;
    const std::size_t start = hyphen >= 4 ? hyphen - 4 : 0;
    const auto match = OBXRegexSearch::firstMatch(timestampPattern(), line.originalText(), line.searchStart(start), 0);
    if (!match)
        return std::nullopt;
    std::string text = line.originalPrefix(*match, loggedTimeLength);
    text.resize(dateTimeLength(text));
    return text;
}

void addMeasures(Line& line, SortedRecord& record)
{
    for (const auto& measure : measures()) {
        // Every match begins with the name itself.
        const std::size_t position = line.lowered().find(fieldNames[static_cast<std::size_t>(measure.field)]);
        if (position == std::string_view::npos)
            continue;
        const auto digits
            = OBXRegexSearch::firstMatch(measure.pattern, line.loweredText(), line.searchStart(position), 1);
        if (!digits)
            continue;
        if (const auto value = OBXLogNumber::finite(line.lowered(*digits)))
            record.set(measure.field, *value);
    }
}

void addElapsedSeconds(Line& line, SortedRecord& record)
{
    static constexpr std::int32_t prefixLength = 6; // "after "
    const std::size_t position = line.lowered().find("after ");
    if (position == std::string_view::npos)
        return;
    const auto match
        = OBXRegexSearch::firstMatch(elapsedSecondsPattern(), line.loweredText(), line.searchStart(position), 0);
    if (!match)
        return;
    const Span digits { match->start + prefixLength, match->end - 1 };
    if (const auto value = OBXLogNumber::finite(line.lowered(digits)))
        record.set(Field::elapsedSeconds, *value);
}

} // namespace

std::optional<Json> logSummary(std::string_view text) noexcept
{
    // The regular-expression engine indexes text with 32-bit integers.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    try {
        Line line(text);
        const auto keyword = keywordOf(line.lowered());
        if (!keyword)
            return std::nullopt;
        SortedRecord record;
        record.set(Field::classification, "keyword_summary");
        record.set(Field::event, *keyword);
        if (auto time = loggedTime(line))
            record.set(Field::loggedTime, std::move(*time));
        addMeasures(line, record);
        addElapsedSeconds(line, record);
        return record.take();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace OBXPrivacy
