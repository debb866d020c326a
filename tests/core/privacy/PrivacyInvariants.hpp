#pragma once

#include "privacy/Redaction.hpp"
#include "support/Json.hpp"

#include <string>
#include <string_view>

namespace PrivacyInvariants {

// Whether applying one credential rule once more would still change `text`: some pattern
// matches other than where its own replacement already stands.
inline bool holdsCredential(std::string_view text)
{
    const icu::UnicodeString unicode = OBXUnicode::fromUTF8(text);
    for (const auto& rule : OBXPrivacy::credentialRules()) {
        if (rule.pattern.replaceAll(unicode, OBXUnicode::fromUTF8(rule.replacement)) != unicode)
            return true;
    }
    return false;
}

// Whether a kept string breaks the filters' promise: a credential left, or the home directory.
inline bool leaks(std::string_view text, std::string_view home)
{
    return holdsCredential(text) || (!home.empty() && text.find(home) != std::string_view::npos);
}

// The first leaking string anywhere in `value` (keys included), or null.
inline const std::string* firstLeak(const Json& value, std::string_view home)
{
    if (value.is_string())
        return leaks(value.get_ref<const std::string&>(), home) ? &value.get_ref<const std::string&>() : nullptr;
    if (value.is_object()) {
        for (const auto& [key, element] : value.items()) {
            if (leaks(key, home))
                return &key;
            if (const auto* leak = firstLeak(element, home))
                return leak;
        }
    }
    if (value.is_array()) {
        for (const auto& element : value) {
            if (const auto* leak = firstLeak(element, home))
                return leak;
        }
    }
    return nullptr;
}

} // namespace PrivacyInvariants
