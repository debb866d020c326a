// The audit's own token formats and its random-token test, with the collector's secret catalogue.
#include "inspect/SecretShapes.hpp"

#include "core/privacy/Regex.hpp"
#include "core/privacy/SecretCatalogue.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace OBXSecretShapes {
namespace {

struct TokenShape {
    std::string_view detail;
    std::string_view pattern;
    // Lower-case texts of which every match holds one; a text without any is not searched.
    std::array<std::string_view, 5> hints;
};

constexpr std::array<TokenShape, 11> tokenShapes { {
    { "A Stripe-style live or test secret key.", R"re(\b[sr]k_(?:live|test)_[A-Za-z0-9]{10,})re",
        { "k_live_", "k_test_" } },
    { "A GitHub token.", R"re(\bgh[pousr]_[A-Za-z0-9]{20,})re", { "ghp_", "gho_", "ghu_", "ghs_", "ghr_" } },
    { "A GitHub fine-grained token.", R"re(\bgithub_pat_[A-Za-z0-9_]{20,})re", { "github_pat_" } },
    { "A Slack token.", R"re(\bxox[abposr]-[A-Za-z0-9-]{8,})re", { "xox" } },
    { "An AWS access-key ID.", R"re(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)re", { "akia", "asia" } },
    { "A Google API key.", R"re(\bAIza[0-9A-Za-z_-]{30,})re", { "aiza" } },
    { "A GitLab token.", R"re(\bglpat-[A-Za-z0-9_-]{16,})re", { "glpat-" } },
    { "A Hugging Face token.", R"re(\bhf_[A-Za-z0-9]{30,})re", { "hf_" } },
    { "A JSON web token.", R"re(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})re", { "eyj" } },
    { "A PEM private-key header.", R"re(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-----)re", { "private key" } },
    { "A provider secret key.", R"re(\bsk-(?:ant-|proj-|or-)?[A-Za-z0-9_-]{16,})re", { "sk-" } },
} };

const std::vector<OBXRegex>& compiled()
{
    static const std::vector<OBXRegex> all = [] {
        std::vector<OBXRegex> patterns;
        for (const auto& shape : tokenShapes)
            patterns.emplace_back(shape.pattern);
        return patterns;
    }();
    return all;
}

bool isTokenCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+'
        || c == '=';
}

// A key is long, mixes upper case, lower case and digits, and is close to random: more than
// 4.2 bits of entropy per character. Hashes (lower-case hexadecimal), UUIDs, words, paths and
// version strings all fall short of one of these.
bool looksRandom(std::string_view token)
{
    constexpr std::size_t minimumLength = 20;
    if (token.size() < minimumLength || token.size() > 4096)
        return false;
    const bool upper = std::any_of(token.begin(), token.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    const bool lower = std::any_of(token.begin(), token.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const auto digits = std::count_if(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!upper || !lower || digits < 2)
        return false;
    std::array<std::size_t, 128> counts {};
    for (const char c : token)
        ++counts[static_cast<unsigned char>(c) & 0x7F];
    double entropy = 0;
    for (const auto count : counts)
        if (count > 0) {
            const double share = static_cast<double>(count) / static_cast<double>(token.size());
            entropy -= share * std::log2(share);
        }
    return entropy > 4.2;
}

// Tokens are cut at separators, so that names joined by hyphens, dotted versions and paths are
// judged part by part; a key is long enough to stand as one part.
bool holdsRandomToken(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && !isTokenCharacter(text[start]))
            ++start;
        std::size_t end = start;
        while (end < text.size() && isTokenCharacter(text[end]))
            ++end;
        if (looksRandom(text.substr(start, end - start)))
            return true;
        start = end;
    }
    return false;
}

} // namespace

std::vector<Detection> find(std::string_view text)
{
    std::vector<Detection> found;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::optional<icu::UnicodeString> unicode;
    const auto& patterns = compiled();
    for (std::size_t index = 0; index < tokenShapes.size(); ++index) {
        const auto& hints = tokenShapes[index].hints;
        // memmem stays linear on a text of one repeated letter, where find does not.
        const bool hinted = std::any_of(hints.begin(), hints.end(), [&](std::string_view hint) {
            return !hint.empty() && memmem(lower.data(), lower.size(), hint.data(), hint.size()) != nullptr;
        });
        if (!hinted)
            continue;
        if (!unicode)
            unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        if (patterns[index].search(*unicode)) {
            found.push_back({ "provider-token", tokenShapes[index].detail });
            break;
        }
    }
    // The collector's catalogue too, so that nothing it knows to redact passes here unseen.
    if (const auto secrets = OBXPrivacy::findSecrets(text); !secrets.empty())
        found.push_back({ "secret-format", OBXPrivacy::secretCatalogue()[secrets.front().kind].name });
    if (holdsRandomToken(text))
        found.push_back({ "random-token", "A long random token, such as a key or password." });
    return found;
}

} // namespace OBXSecretShapes
