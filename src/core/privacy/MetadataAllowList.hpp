// Reducing product metadata to its allow-listed keys.
#pragma once

#include "core/support/Json.hpp"
#include "core/support/UUID.hpp"

#include <string_view>

namespace OBXPrivacy {

// Nested `record` and `modelMetadata` objects are reduced down to this many levels below the
// top; a nested object deeper than that is left out, so hostile nesting stays bounded.
inline constexpr int maximumMetadataNesting = 32;

// A new object holding only the allow-listed keys of `object` whose values have the expected
// kind; an empty object for anything that is not an object.
Json metadata(const Json& object) noexcept;

// Whether `key` is one of the identifier keys, whose values pass `identifier`.
bool isIdentifierKey(std::string_view key) noexcept;

} // namespace OBXPrivacy
