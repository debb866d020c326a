// Compares version texts: runs of digits by their value, other characters one by one.
#include "core/installations/VersionOrder.hpp"
#include "core/support/AsciiCharacters.hpp"

#include <cstddef>

namespace OBXVersionOrder {
namespace {

// The run of digits starting at `position`, without its leading zeros; `position` moves past it.
std::string_view digitRun(std::string_view text, std::size_t& position)
{
    while (position < text.size() && text[position] == '0')
        ++position;
    const std::size_t start = position;
    while (position < text.size() && OBXAscii::isDigit(text[position]))
        ++position;
    return text.substr(start, position - start);
}

} // namespace

std::weak_ordering compare(std::string_view left, std::string_view right) noexcept
{
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.size() && r < right.size()) {
        if (OBXAscii::isDigit(left[l]) && OBXAscii::isDigit(right[r])) {
            // Compared as text, so runs of any length never overflow: the longer number is larger.
            const std::string_view leftNumber = digitRun(left, l);
            const std::string_view rightNumber = digitRun(right, r);
            if (leftNumber.size() != rightNumber.size())
                return leftNumber.size() <=> rightNumber.size();
            if (const auto order = leftNumber <=> rightNumber; order != 0)
                return order;
            continue;
        }
        const auto leftCharacter = static_cast<unsigned char>(left[l++]);
        const auto rightCharacter = static_cast<unsigned char>(right[r++]);
        if (leftCharacter != rightCharacter)
            return leftCharacter <=> rightCharacter;
    }
    return (left.size() - l) <=> (right.size() - r);
}

} // namespace OBXVersionOrder
