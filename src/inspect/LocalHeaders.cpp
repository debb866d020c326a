// Counting a ZIP archive's local file headers that its central directory leaves out.
#include "inspect/LocalHeaders.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace OBXLocalHeaders {
namespace {

constexpr std::string_view localSignature("PK\x03\x04", 4);
constexpr std::string_view centralSignature("PK\x01\x02", 4);
constexpr std::string_view endSignature("PK\x05\x06", 4);

std::uint32_t little(std::string_view bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < width; ++index)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + index])) << (8 * index);
    return value;
}

} // namespace

std::size_t countUnlisted(std::string_view archive)
{
    const auto end = archive.rfind(endSignature);
    if (end == std::string_view::npos || end + 22 > archive.size())
        return 0;
    const std::size_t directorySize = little(archive, end + 12, 4);
    std::size_t at = little(archive, end + 16, 4);
    if (at + directorySize > end)
        return 0;
    // Each listed entry covers its local header and its data.
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    while (at + 46 <= archive.size() && archive.substr(at, 4) == centralSignature && covered.size() < 65536) {
        const std::size_t compressed = little(archive, at + 20, 4);
        const std::size_t local = little(archive, at + 42, 4);
        if (local + 30 <= archive.size()) {
            const std::size_t data = local + 30 + little(archive, local + 26, 2) + little(archive, local + 28, 2);
            covered.emplace_back(local, data + compressed);
        }
        at += 46 + little(archive, at + 28, 2) + little(archive, at + 30, 2) + little(archive, at + 32, 2);
    }
    // Sorted by start, so that each signature found costs a binary search; ranges never nest in
    // an archive a reader accepts, and the latest start at or before a signature decides.
    std::sort(covered.begin(), covered.end());
    std::size_t unlisted = 0;
    for (auto found = archive.find(localSignature); found != std::string_view::npos;
         found = archive.find(localSignature, found + 1)) {
        const auto next = std::upper_bound(
            covered.begin(), covered.end(), std::pair(found, std::numeric_limits<std::size_t>::max()));
        if (next == covered.begin() || found >= std::prev(next)->second)
            ++unlisted;
    }
    return unlisted;
}

} // namespace OBXLocalHeaders
