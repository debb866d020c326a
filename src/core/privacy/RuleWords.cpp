#include "core/privacy/RuleWords.hpp"

#include "core/privacy/Redaction.hpp"

#include <array>
#include <bitset>
#include <string>
#include <vector>

namespace OBXPrivacy {
namespace {

using WordSet = std::uint64_t;

std::uint16_t pairAt(std::string_view text, std::size_t index)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(text[index])
        | static_cast<unsigned>(static_cast<unsigned char>(text[index + 1])) << 8);
}

// The distinct words of all rules, each one bit, indexed by their first two bytes: most
// positions of a text start no word's first pair, and are passed over with one table test.
class WordIndex {
public:
    WordIndex()
    {
        const auto& rules = credentialRules();
        for (std::size_t rule = 0; rule < rules.size(); ++rule) {
            for (const std::u16string_view word : rules[rule].requiredWords)
                ruleWords_[rule] |= add(word);
        }
    }

    WordSet wordsIn(std::string_view folded) const noexcept
    {
        WordSet found = always_;
        for (std::size_t index = 0; index + 1 < folded.size() && found != all_; ++index) {
            if (!pairs_.test(pairAt(folded, index)))
                continue;
            const std::string_view rest = folded.substr(index);
            for (const std::size_t word : startingWith_[static_cast<unsigned char>(folded[index])]) {
                if (rest.starts_with(words_[word]))
                    found |= WordSet(1) << word;
            }
        }
        return found;
    }

    WordSet ofRule(std::size_t rule) const noexcept { return ruleWords_[rule]; }

private:
    // The bit of `word`. A word the index cannot hold (outside ASCII, shorter than a pair, past
    // the set's width) counts as found in every text, which only costs its rule a run.
    WordSet add(std::u16string_view word)
    {
        std::string narrow;
        for (const char16_t unit : word) {
            if (unit >= 0x80)
                return always();
            narrow += static_cast<char>(unit);
        }
        for (std::size_t known = 0; known < words_.size(); ++known) {
            if (words_[known] == narrow)
                return WordSet(1) << known;
        }
        if (narrow.size() < 2 || words_.size() == 63)
            return always();
        const std::size_t bit = words_.size();
        words_.push_back(narrow);
        pairs_.set(pairAt(narrow, 0));
        startingWith_[static_cast<unsigned char>(narrow[0])].push_back(bit);
        all_ |= WordSet(1) << bit;
        return WordSet(1) << bit;
    }

    WordSet always()
    {
        all_ |= alwaysBit;
        always_ = alwaysBit;
        return alwaysBit;
    }

    static constexpr WordSet alwaysBit = WordSet(1) << 63;
    std::vector<std::string> words_;
    std::bitset<65536> pairs_;
    std::array<std::vector<std::size_t>, 256> startingWith_ {};
    std::array<WordSet, credentialRuleCount> ruleWords_ {};
    WordSet always_ = 0;
    WordSet all_ = 0;
};

const WordIndex& wordIndex()
{
    static const WordIndex index;
    return index;
}

} // namespace

RuleWordsFound::RuleWordsFound(std::string_view folded) noexcept
    : found_(wordIndex().wordsIn(folded))
{ }

bool RuleWordsFound::mayMatch(std::size_t rule) const noexcept
{
    // A rule without words may match anything.
    const WordSet words = wordIndex().ofRule(rule);
    return words == 0 || (words & found_) != 0;
}

} // namespace OBXPrivacy
