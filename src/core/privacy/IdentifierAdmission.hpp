// Admitting identifiers into the package: kept by value, or hashed when they hold a secret or look random.
#pragma once

#include "core/support/Json.hpp"
#include "core/support/UUID.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace OBXPrivacy {

// Whether `value` looks like a random token rather than a name: a run of at least 16 letters and
// digits that changes between lower case, upper case and digits far more often than words and
// version numbers do. A run of hexadecimal digits alone is a digest or a commit, not a token.
bool looksRandom(std::string_view value) noexcept;

// Whether a value kept as an identifier must stand in the package as its hash: it holds a
// catalogued secret or looks random.
bool needsHashing(std::string_view value) noexcept;

// `identifier(value)`, or the collection's hash of the value when it needs hashing, so that it
// still correlates inside the package and never appears by value.
std::optional<std::string> admittedIdentifier(const Json& value, const OBXUUID& captureID) noexcept;

// `identifier(value)` when the value needs no hashing, and nothing when it does: for a reader
// that has no collection identifier to hash with, such as one whose values outlive a collection.
std::optional<std::string> admittedWithoutHash(std::string_view value) noexcept;

// Admits every identifier field of `reduced` (the metadata allow-list's output for `original`,
// nested objects too): a product session identifier becomes its captureSessionID hash, and any
// other identifier that needs hashing the hash of the value as it came. A session identifier that
// a kept text (a prompt body) repeats is replaced there by the same hash.
void admitIdentifiers(Json& reduced, const Json& original, const OBXUUID& captureID) noexcept;

} // namespace OBXPrivacy
