// Finding and applying one credential rule's matches in a text, in linear time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OBXPrivacy {

// One place where a credential rule changes a text, in bytes of it: [start, end) becomes
// `replacement`, and [valueStart, valueEnd) is the part of it that the replacement does not keep.
struct CredentialRuleMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
    std::string replacement;
};

// Whether credential rule `rule` compiled; a rule that did not finds nothing.
bool credentialRuleUsable(std::size_t rule) noexcept;

// Every match of credential rule `rule` in `text` (UTF-8), left to right and without overlap,
// as the rule replaces them. Linear in the length of the text.
std::vector<CredentialRuleMatch> credentialRuleMatches(std::size_t rule, std::string_view text);

// `text` with every match of rule `rule` replaced; absent when the rule does not match.
std::optional<std::string> withCredentialRuleApplied(std::size_t rule, std::string_view text);

} // namespace OBXPrivacy
