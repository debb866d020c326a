// Holds obx-inspect's fast JSON reader to the collector's own: for any bytes, both accept or both
// refuse, and the values they give agree in every type and every digit.
#include "inspect/PackageJsonReader.hpp"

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
    static PackageJsonReader reader;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto fast = reader.parse(text);
    const auto reference = OBXJson::parse(text);
    if (fast.has_value() != reference.has_value() || (fast && !same(*fast, *reference)))
        std::abort();
    return 0;
}
