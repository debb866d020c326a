/*
 * Cuts text into non-empty lines and joins JSON records back into line-feed-terminated text.
 */
#include "collection/TextLines.hpp"

#include "support/Utf8.hpp"

#include <algorithm>

namespace OBXTextLines {

std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further line feed, `find` gives `npos` and the minimum clamps it to the text's
        // end, so an unterminated last line is kept.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> lastLines(std::string_view bytes, std::size_t count)
{
    const std::string text = OBXUtf8::decodeLossy(bytes);
    const std::vector<std::string_view> lines = split(text);
    const std::size_t first = lines.size() > count ? lines.size() - count : 0;
    // The views point into the local `text`, so the lines are copied into strings before it goes.
    return { lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end() };
}

std::string jsonLines(std::span<const Json> records)
{
    std::string text;
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (index > 0)
            text += '\n';
        text += OBXJson::compact(records[index]);
    }
    // No records still give a single line feed.
    text += '\n';
    return text;
}

} // namespace OBXTextLines
