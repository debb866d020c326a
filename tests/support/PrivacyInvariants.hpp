// The checks that tests and fuzzers use to find a credential or the home left in what the filters keep.
#pragma once

#include "core/privacy/CredentialRuleMatcher.hpp"
#include "core/privacy/HomeSpellings.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/privacy/SecretCatalogue.hpp"
#include "core/support/Json.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace PrivacyInvariants {

// Whether applying one credential rule once more would still change `text` (some pattern
// matches other than where its own replacement already stands), or it holds a catalogued secret.
inline bool holdsCredential(std::string_view text)
{
    if (!OBXPrivacy::findSecrets(text).empty())
        return true;
    for (std::size_t rule = 0; rule < OBXPrivacy::credentialRuleCount; ++rule) {
        const auto applied = OBXPrivacy::withCredentialRuleApplied(rule, text);
        if (applied && *applied != text)
            return true;
    }
    return false;
}

inline std::string asciiLowered(std::string_view text)
{
    std::string lowered(text);
    std::ranges::transform(
        lowered, lowered.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lowered;
}

// `text` with every run of `separator` repeated or with "." steps ("//", "/./") written as one.
inline std::string withSeparatorsCollapsed(std::string_view text, std::string_view separator)
{
    std::string collapsed;
    for (std::size_t at = 0; at < text.size();) {
        if (!text.substr(at).starts_with(separator)) {
            collapsed += text[at++];
            continue;
        }
        collapsed += separator;
        at += separator.size();
        while (true) {
            if (text.substr(at).starts_with(separator))
                at += separator.size();
            else if (text.substr(at).starts_with(".") && text.substr(at + 1).starts_with(separator))
                at += 1 + separator.size();
            else
                break;
        }
    }
    return collapsed;
}

// Whether `text` holds the home directory in any spelling (as given, normalised or resolved,
// percent-encoded, JSON-escaped, separators repeated or with "." steps) in any letter case, ending
// at a path boundary: "/home/alicex" is another path.
inline bool holdsHome(std::string_view text, std::string_view home)
{
    if (home.empty())
        return false;
    const std::string loweredText = asciiLowered(text);
    const auto& spellings = OBXPrivacy::homeSpellings(home).spellings();
    return std::ranges::any_of(spellings, [&](const OBXPrivacy::HomeSpelling& spelling) {
        const std::string lowered = withSeparatorsCollapsed(loweredText, asciiLowered(spelling.separator));
        const auto endsAtBoundary = [&](std::size_t end) {
            if (end == lowered.size())
                return true;
            const auto next = static_cast<unsigned char>(lowered[end]);
            return !(std::isalnum(next) || next == '.' || next == '_' || next == '-' || next >= 0x80);
        };
        const std::string wanted = asciiLowered(spelling.text);
        for (auto at = lowered.find(wanted); at != std::string::npos; at = lowered.find(wanted, at + 1)) {
            if (endsAtBoundary(at + wanted.size()))
                return true;
        }
        return false;
    });
}

// Whether a kept string breaks the filters' promise: a credential left, or the home directory.
inline bool leaks(std::string_view text, std::string_view home)
{
    return holdsCredential(text) || holdsHome(text, home);
}

// The first leaking string anywhere in `value` (keys included), or nothing. A copy, because an
// array element's key lives only in the iteration proxy.
inline std::optional<std::string> firstLeak(const Json& value, std::string_view home)
{
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return leaks(text, home) ? std::optional<std::string>(text) : std::nullopt;
    }
    if (value.is_object()) {
        for (const auto& [key, element] : value.items()) {
            if (leaks(key, home))
                return key;
            if (auto leak = firstLeak(element, home))
                return leak;
        }
    }
    if (value.is_array()) {
        for (const auto& element : value) {
            if (auto leak = firstLeak(element, home))
                return leak;
        }
    }
    return std::nullopt;
}

} // namespace PrivacyInvariants
