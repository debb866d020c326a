// Tests of finding user information in URLs, held to its rule's pattern at its limits and on random text.
#include "core/privacy/CredentialRuleMatcher.hpp"
#include "core/privacy/EngineOptions.hpp"
#include "core/privacy/Redaction.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

struct Place {
    std::size_t start = 0;
    std::size_t valueStart = 0;
    std::size_t end = 0;
    bool operator==(const Place&) const = default;
};

std::size_t ruleFoundByHand()
{
    const auto& rules = OBXPrivacy::credentialRules();
    for (std::size_t rule = 0; rule < rules.size(); ++rule)
        if (rules[rule].finder)
            return rule;
    return rules.size();
}

// Every match as the engine gives it for the rule's own pattern.
std::vector<Place> patternPlaces(const RE2& pattern, std::string_view text)
{
    std::vector<Place> places;
    std::array<re2::StringPiece, 2> groups;
    std::size_t from = 0;
    while (from <= text.size()
        && pattern.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED, groups.data(),
            static_cast<int>(groups.size()))) {
        const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
        places.push_back({ start, start + groups[1].size(), start + groups[0].size() });
        from = places.back().end;
    }
    return places;
}

std::vector<Place> rulePlaces(std::size_t rule, std::string_view text)
{
    std::vector<Place> places;
    for (const auto& match : OBXPrivacy::credentialRuleMatches(rule, text))
        places.push_back({ match.start, match.valueStart, match.end });
    return places;
}

std::string repeated(std::string_view piece, std::size_t count)
{
    std::string text;
    for (std::size_t time = 0; time < count; ++time)
        text += piece;
    return text;
}

// The finder against the pattern it stands for: shapes at each limit (a scheme of 31 and 32
// characters, 512 and 513 characters before the "@"), letters that fold to ASCII, separators
// outside ASCII, escaped slashes, then random texts of the pattern's own pieces.
TEST(UrlUserInformation, FindsWhatItsPatternFinds)
{
    const std::size_t rule = ruleFoundByHand();
    ASSERT_LT(rule, OBXPrivacy::credentialRuleCount);
    const auto& definition = OBXPrivacy::credentialRules()[rule].pattern;
    const RE2 pattern(
        re2::StringPiece(definition.data(), definition.size()), OBXPrivacy::engineOptions(RE2::Options::EncodingUTF8));
    ASSERT_TRUE(pattern.ok());

    std::vector<std::string> texts = {
        "see https://user:pw@example.com/x and ftp://a@b",
        "a://b@:c@a://b@:c@",
        "http://localhost:5173/@vite/client",
        "x\xC5\xBF"
        "ftp://u@h \xE2\x84\xAA://v@h",
        "1a://u@h -a://u@h _a://u@h",
        "data:/\\/u@h x:\\//u@h y:\\/\\/u@h z:\\\\//u@h",
        "a://u\xC2\xA0x@h a://u\xE2\x80\xA8x@h a://u\xC2\x85x@h a://u\xE3\x80\x80x@h",
        "a://\xC3\xA9t\xC3\xA9@h",
        repeated("b", 31) + "://u@h " + repeated("b", 32) + "://u@h -" + repeated("c", 40) + "://u@h",
        "a://" + repeated("x", 512) + "@h a://" + repeated("x", 513) + "@h",
        "a://" + repeated("\xC3\xA9", 511) + "@@h",
        "a://u@h:" + repeated("@", 600),
    };
    constexpr std::array<std::string_view, 27> pieces { "a", "Z", "k", "s", "\xC5\xBF", "\xE2\x84\xAA", "1", "_", "+",
        ".", "-", ":", "/", "\\", "@", "?", "#", " ", "\t", "\xC2\xA0", "\xE2\x80\xA8", "\xC3\xA9", "://", ":\\/",
        "\\/", "\"", ">" };
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    for (int text = 0; text < 100'000; ++text) {
        std::string generated;
        for (std::size_t count = length(random); count > 0; --count)
            generated += pieces[piece(random)];
        texts.push_back(std::move(generated));
    }

    for (const auto& text : texts)
        ASSERT_EQ(rulePlaces(rule, text), patternPlaces(pattern, text)) << text;
}

// A text made of user information and nothing else is redacted at every place, in one piece each.
TEST(UrlUserInformation, RedactsDenseUserInformation)
{
    EXPECT_EQ(OBXPrivacy::redactCredentials(repeated("a://b@:c@", 3)), repeated("a://[REDACTED]@", 3));
}

} // namespace
