// The prefilter that tells which credential rules a text could match from the words it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace OBXPrivacy {

// Which credential rules a text may match. Every match of a rule holds one of the rule's
// required words once case-folded, so a rule none of whose words the folded text holds cannot
// match and is skipped. The words of every rule are looked for in one pass over the text.
class RuleWordsFound {
public:
    // `folded`: the case-folded text, each code unit past ASCII as the byte 0x80, which no word
    // holds, so that a word is found exactly where the code units would match.
    explicit RuleWordsFound(std::string_view folded) noexcept;

    bool mayMatch(std::size_t rule) const noexcept;

private:
    std::uint64_t found_ = 0;
};

} // namespace OBXPrivacy
