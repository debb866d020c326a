// Appending one compact record to a JSON-lines file's content, within its size bound.
#include "core/support/JsonLines.hpp"

#include "core/support/SafeIO.hpp"

namespace OBXJsonLines {

std::optional<Bytes> appended(
    const std::filesystem::path& file, const std::filesystem::path& root, const Json& record, std::size_t bound)
{
    // Twice the bound reads every file this function let grow (bound plus one line) whole.
    Bytes content = OBXSafeIO::readTail(file, root, static_cast<std::int64_t>(bound) * 2).value_or(Bytes());
    if (content.size() >= bound)
        return std::nullopt;
    content += OBXJson::compact(record);
    content += '\n';
    return content;
}

} // namespace OBXJsonLines
