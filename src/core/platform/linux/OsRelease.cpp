// Reading single values out of an os-release file's KEY=value lines.
#include "core/platform/linux/OsRelease.hpp"

#include <algorithm>

namespace OBXOsRelease {
namespace {

std::string unescaped(std::string_view quoted)
{
    std::string text;
    text.reserve(quoted.size());
    for (std::size_t index = 0; index < quoted.size(); ++index) {
        const bool escape = quoted[index] == '\\' && index + 1 < quoted.size()
            && std::string_view("\"\\$`").find(quoted[index + 1]) != std::string_view::npos;
        if (escape)
            ++index;
        text += quoted[index];
    }
    return text;
}

} // namespace

std::string value(std::string_view content, std::string_view key)
{
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = std::min(content.find('\n', start), content.size());
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=')
            continue;
        line.remove_prefix(key.size() + 1);
        const bool quoted
            = line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front();
        if (!quoted)
            return std::string(line);
        const std::string_view inside = line.substr(1, line.size() - 2);
        return line.front() == '"' ? unescaped(inside) : std::string(inside);
    }
    return {};
}

} // namespace OBXOsRelease
