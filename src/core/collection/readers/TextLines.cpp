// Splits text into lines, takes a tail's last lines from its end, and joins records as JSON lines.
#include "core/collection/readers/TextLines.hpp"

#include "core/support/ByteWords.hpp"
#include "core/support/Utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace OBXTextLines {

std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::size_t lastFeedBefore(std::string_view bytes, std::size_t end) noexcept
{
    // Whole words without a line feed are skipped.
    while (end >= sizeof(std::uint64_t)
        && !OBXByteWords::holds(OBXByteWords::at(bytes, end - sizeof(std::uint64_t)), '\n'))
        end -= sizeof(std::uint64_t);
    while (end > 0) {
        if (bytes[--end] == '\n')
            return end;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> lastRawLines(std::string_view bytes, std::size_t count)
{
    // Walks back from the end so that nothing before the kept lines is split or copied.
    std::vector<std::string_view> lines;
    std::size_t end = bytes.size();
    while (end > 0 && lines.size() < count) {
        const std::size_t feed = lastFeedBefore(bytes, end);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        if (end > begin)
            lines.push_back(bytes.substr(begin, end - begin));
        if (feed == std::string_view::npos)
            break;
        end = feed;
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> lastLines(std::string_view bytes, std::size_t count)
{
    // A line feed never belongs to an invalid sequence, so decoding line by line gives the lines
    // of the decoded whole, and only the kept lines are decoded.
    std::vector<std::string> lines;
    for (const auto line : lastRawLines(bytes, count))
        lines.push_back(OBXUtf8::isValid(line) ? std::string(line) : OBXUtf8::decodeLossy(line));
    return lines;
}

std::string jsonLines(std::span<const Json> records)
{
    std::string text;
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (index > 0)
            text += '\n';
        text += OBXJson::compact(records[index]);
    }
    text += '\n';
    return text;
}

} // namespace OBXTextLines
