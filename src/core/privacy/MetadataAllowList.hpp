#pragma once

#include "core/support/Json.hpp"
#include "core/support/OBXUUID.hpp"

namespace OBXPrivacy {

// Nested `record` and `modelMetadata` objects are reduced down to this many levels below the
// top; a nested object deeper than that is left out, so hostile nesting stays bounded.
inline constexpr int maximumMetadataNesting = 32;

// A new object holding only the allow-listed keys of `object` whose values have the expected
// kind; an empty object for anything that is not an object.
Json metadata(const Json& object) noexcept;

// Replaces every kept `sessionID` of a reduced object, nested ones included, by its
// captureSessionID hash: a product session identifier is never written as it came, and the
// hash matches the one of the lifecycle records of the same collection.
void hashSessionIDs(Json& reduced, const OBXUUID& captureID) noexcept;

} // namespace OBXPrivacy
