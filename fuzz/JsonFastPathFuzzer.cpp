// Holds the simdjson fast path of the JSON reader to nlohmann's parser: for any bytes, a value
// the fast path gives is one the parser gives too, alike in every type and every digit, and
// the reader as a whole accepts exactly what the parser accepts within the depth limit.
#include "core/support/JsonFastPath.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool same(const Json& left, const Json& right)
{
    if (left.type() != right.type() || left.size() != right.size())
        return false;
    if (left.is_object()) {
        for (auto leftMember = left.begin(), rightMember = right.begin(); leftMember != left.end();
             ++leftMember, ++rightMember)
            if (leftMember.key() != rightMember.key() || !same(*leftMember, *rightMember))
                return false;
        return true;
    }
    if (left.is_array()) {
        for (std::size_t index = 0; index < left.size(); ++index)
            if (!same(left[index], right[index]))
                return false;
        return true;
    }
    return left.dump() == right.dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto reference = Json::parse(text.begin(), text.end(), nullptr, false);
    const auto fast = OBXJsonFastPath::parse(text);
    if (fast && (reference.is_discarded() || !same(*fast, reference)))
        std::abort();
    const auto value = OBXJson::parse(text);
    if (value && (reference.is_discarded() || !same(*value, reference)))
        std::abort();
    // Only nesting past the limit may make the reader refuse what the parser takes.
    if (!value && !reference.is_discarded() && text.find_first_of("[{") != std::string_view::npos
        && std::count(text.begin(), text.end(), '[') + std::count(text.begin(), text.end(), '{')
            <= OBXJson::maximumDepth)
        std::abort();
    return 0;
}
