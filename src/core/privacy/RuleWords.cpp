// The index of every credential rule's required words, searched in one pass over a folded text.
#include "core/privacy/RuleWords.hpp"

#include "core/privacy/Redaction.hpp"
#include "core/support/Utf8.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <string>
#include <vector>

namespace OBXPrivacy {
namespace {

using WordSet = std::uint64_t;

// The two bytes from `index` as one number, the same way for the words and the texts.
std::uint16_t pairAt(std::string_view text, std::size_t index)
{
    std::uint16_t pair = 0;
    std::memcpy(&pair, text.data() + index, sizeof pair);
    return pair;
}

// The distinct words of all rules, each one bit, indexed by their first two bytes: most
// positions of a text start no word's first pair, and are passed over with one table test.
class WordIndex {
public:
    WordIndex()
    {
        const auto& rules = credentialRules();
        for (std::size_t rule = 0; rule < rules.size(); ++rule) {
            for (const std::string_view word : rules[rule].requiredWords)
                ruleWords_[rule] |= add(word);
        }
    }

    WordSet wordsIn(std::string_view folded) const noexcept
    {
        WordSet found = always_;
        for (std::size_t index = 0; index + 1 < folded.size() && found != all_; ++index) {
            if (!pairs_[pairAt(folded, index)])
                continue;
            const std::string_view rest = folded.substr(index);
            for (const std::size_t word : startingWith_[static_cast<unsigned char>(folded[index])]) {
                if (startsWith(rest, word))
                    found |= WordSet(1) << word;
            }
        }
        return found;
    }

    WordSet ofRule(std::size_t rule) const noexcept { return ruleWords_[rule]; }

private:
    // Most candidates fail within their first eight bytes, which are compared as one number
    // rather than by a call to memcmp.
    bool startsWith(std::string_view text, std::size_t word) const noexcept
    {
        const std::string& spelled = words_[word];
        if (text.size() < spelled.size())
            return false;
        if (text.size() >= sizeof(std::uint64_t)) {
            std::uint64_t head = 0;
            std::memcpy(&head, text.data(), sizeof head);
            if ((head & heads_[word].mask) != heads_[word].bytes)
                return false;
            if (spelled.size() <= sizeof head)
                return true;
        }
        return text.starts_with(spelled);
    }

    // The bit of `word`. A word the index cannot hold (outside ASCII, shorter than a pair, past
    // the set's width) counts as found in every text, which only costs its rule a run.
    WordSet add(std::string_view word)
    {
        if (!OBXUtf8::isAscii(word))
            return always();
        const std::string narrow(word);
        for (std::size_t known = 0; known < words_.size(); ++known) {
            if (words_[known] == narrow)
                return WordSet(1) << known;
        }
        if (narrow.size() < 2 || words_.size() == 63)
            return always();
        const std::size_t bit = words_.size();
        words_.push_back(narrow);
        Head head;
        std::memcpy(&head.bytes, narrow.data(), std::min(narrow.size(), sizeof head.bytes));
        head.mask
            = narrow.size() >= sizeof head.mask ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * narrow.size())) - 1;
        heads_.push_back(head);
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

    // A word's first eight bytes as one number, and the mask of the bytes it has.
    struct Head {
        std::uint64_t bytes = 0;
        std::uint64_t mask = 0;
    };

    static constexpr WordSet alwaysBit = WordSet(1) << 63;
    std::vector<std::string> words_;
    std::vector<Head> heads_;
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
