// Locating one capture group of a pattern's first match from a given position.
#pragma once

#include "core/privacy/Regex.hpp"

#include <cstdint>
#include <optional>

namespace OBXRegexSearch {

// Where capture group `group` (0 for the whole match) lies, in UTF-16 indexes of `text`.
struct Span {
    std::int32_t start = 0;
    std::int32_t end = 0;
};

// The span of capture group `group` of the first match of `regex` in `text` that starts at or after the UTF-16 index
// `start`; absent when there is none, when the pattern did not compile or when the engine gives up. Text before `start`
// still counts for look-behind and word boundaries. The search leases this thread's reusable matcher for the pattern,
// so a hot loop pays neither compilation nor matcher allocation per line.
std::optional<Span> firstMatch(
    const OBXRegex& regex, const icu::UnicodeString& text, std::int32_t start, std::int32_t group) noexcept;

} // namespace OBXRegexSearch
