// Redaction of kept text: the credential rules, the home directory, identifiers and session hashes.
#pragma once

#include "core/privacy/Regex.hpp"
#include "core/support/Json.hpp"
#include "core/support/UUID.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace OBXPrivacy {

// One credential rule: every match of `pattern` (RE2, over UTF-8) is replaced by `replacement`,
// an RE2 rewrite in which "\\1" stands for the first capture group (empty when it took no part).
// Every match holds one of `requiredWords` once case-folded, so a text that holds none of them
// folded cannot match. What RE2 cannot say is said by the last two fields: with
// `trailingContext`, the last group is text the match needs after it, which stays in place and
// may start the next match; `accepts`, when set, is asked about each match (its groups, group 0
// the whole match, a group that took no part with a null data()), and a match it refuses is
// passed over as if the pattern had not matched at that start. `finder`, when set, finds the
// pattern's matches by hand, for a rule whose matches may stand every few bytes; the pattern
// stays the rule's definition, and a test holds the two equal.
struct CredentialRule {
    std::string_view pattern;
    std::string_view replacement;
    std::span<const std::string_view> requiredWords;
    bool trailingContext = false;
    bool (*accepts)(std::string_view text, std::span<const std::string_view> groups) = nullptr;
    bool (*finder)(std::string_view text, std::size_t from, std::span<std::string_view> groups) noexcept = nullptr;
};

inline constexpr std::size_t credentialRuleCount = 15;

// Bearer credentials, credential-named values, provider secret keys, URL passwords and
// credential query parameters, then the further rules (credential headers and cookies, more
// credential names, XML elements, tool options and prose, user information in any URL, name/value pairs), in the order
// in which they are applied. Every use applies the whole list, and then the catalogue of secret formats
// (SecretCatalogue), whose matches become "[REDACTED_KEY]".
const std::array<CredentialRule, credentialRuleCount>& credentialRules() noexcept;

// The credential rules applied in order to `text`, without the home-directory step.
std::string redactCredentials(std::string_view text) noexcept;

// `text` with every credential rule applied and then every spelling of `home` (when present and
// not empty; see HomeSpellings) replaced by "~". Invalid UTF-8 comes back repaired with U+FFFD.
std::string redact(std::string_view text, const std::optional<std::string>& home) noexcept;
icu::UnicodeString redactUnicode(const icu::UnicodeString& text, std::string_view home) noexcept;

// The redacted string when `value` is a string of at most 160 characters made only of letters,
// digits and "_.:/@+ -"; absent for anything else (null pointer = no value).
std::optional<std::string> identifier(const Json* value) noexcept;
std::optional<std::string> identifier(const Json& value) noexcept;

// SHA-256 over the collection's canonical UUID text followed by the lower-cased session
// identifier, as 64 lowercase hexadecimal digits.
std::string captureSessionID(std::string_view sessionID, const OBXUUID& captureID) noexcept;

} // namespace OBXPrivacy
