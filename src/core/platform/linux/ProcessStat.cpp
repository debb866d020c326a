// Parsing of a process's stat line, and the elapsed-time and command-name forms that ps prints.
#include "core/platform/linux/ProcessStat.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdio>

namespace OBXProcessStat {
namespace {

// Positions after the command name: the state is field 0, the parent 1, the start time 19.
constexpr int parentField = 1;
constexpr int startTimeField = 19;

// The whole text must be the number: "42" gives 42, while "42x", an empty text or a value too
// large for the type gives none.
template <typename Number> std::optional<Number> number(std::string_view text) noexcept
{
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The blank-separated field `index` of `text`.
std::string_view field(std::string_view text, int index) noexcept
{
    std::size_t start = 0;
    for (int skipped = 0; skipped < index; ++skipped) {
        start = text.find(' ', start);
        // A line with too few fields ends here with an empty text, which number() then refuses, so
        // a truncated line makes parse fail instead of giving a wrong value.
        if (start == std::string_view::npos)
            return {};
        ++start;
    }
    // For the last field the find gives npos; the length is then larger than what is left, and
    // substr stops at the end of the text.
    return text.substr(start, text.find(' ', start) - start);
}

// Decides by Unicode category alone, without the process's locale. Categories not listed, such as
// format and private-use characters, count as printable.
bool isPrintable(UChar32 character) noexcept
{
    switch (u_charType(character)) {
    case U_CONTROL_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
        return false;
    default:
        return true;
    }
}

} // namespace

std::optional<Fields> parse(std::string_view stat) noexcept
{
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    // The last test keeps the substr below from throwing, which would end the program in a
    // noexcept function. A line that stops right after ") " passes it, but its fields are empty
    // and fail as numbers.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open || close + 2 > stat.size())
        return std::nullopt;
    const std::string_view rest = stat.substr(close + 2);
    const auto parentPID = number<std::int64_t>(field(rest, parentField));
    // A line feed can cling to this field only when it is the last one of the text; with more
    // fields after it, a blank ends it.
    std::string_view start = field(rest, startTimeField);
    if (!start.empty() && start.back() == '\n')
        start.remove_suffix(1);
    const auto startTicks = number<std::uint64_t>(start);
    if (!parentPID || !startTicks)
        return std::nullopt;
    // The command stays a view into `stat`, so the caller must keep that text alive as long as it
    // uses the result.
    return Fields { *parentPID, stat.substr(open + 1, close - open - 1), *startTicks };
}

// The leading unit decides the form: 59 gives "00:59", 3600 gives "01:00:00", and 90061 has 1501
// minutes, 25 hours and 1 day, so it gives "1-01:01:01".
std::string elapsedText(std::uint64_t seconds)
{
    const std::uint64_t minutes = seconds / 60;
    const std::uint64_t hours = minutes / 60;
    const std::uint64_t days = hours / 24;
    char text[48];
    if (days > 0)
        std::snprintf(text, sizeof text, "%llu-%02llu:%02llu:%02llu", static_cast<unsigned long long>(days),
            static_cast<unsigned long long>(hours % 24), static_cast<unsigned long long>(minutes % 60),
            static_cast<unsigned long long>(seconds % 60));
    else if (hours > 0)
        std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
            static_cast<unsigned long long>(minutes % 60), static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(minutes),
            static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string printableCommand(std::string_view command)
{
    std::string printable;
    // Enough for the whole result: a "?" stands for at least one byte, so the text never grows.
    printable.reserve(command.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(command.data());
    const auto length = static_cast<std::int32_t>(command.size());
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t start = index;
        UChar32 character = 0;
        U8_NEXT(bytes, index, length, character);
        if (character < 0) {
            // The tool replaces an invalid sequence byte by byte.
            printable += '?';
            index = start + 1;
        } else if (!isPrintable(character)) {
            printable += '?';
        } else {
            printable.append(command.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
        }
    }
    return printable;
}

} // namespace OBXProcessStat
