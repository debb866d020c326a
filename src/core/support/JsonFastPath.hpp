// The simdjson fast path that the JSON reader tries before its own parser.
#pragma once

#include "core/support/Json.hpp"

#include <optional>
#include <string_view>

// simdjson reads JSON several times faster than the collector's parser. These fast paths give
// exactly the parser's outcome: whatever simdjson refuses, or the two could read differently,
// is left to the parser.
namespace OBXJsonFastPath {

// The value of `text` as OBXJson::parse builds it (non-negative integers unsigned, the last of
// repeated keys kept); no value when the parser must decide, including every text it refuses.
std::optional<Json> parse(std::string_view text) noexcept;

// A "\uD800" to "\uDFFF" escape, or text that looks like one: simdjson and the parser may judge
// unpaired surrogates differently.
bool mayHoldSurrogateEscape(std::string_view text) noexcept;

} // namespace OBXJsonFastPath
