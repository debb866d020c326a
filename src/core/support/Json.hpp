// The collector's JSON: parsing, member lookup and the writers of records and whole documents.
#pragma once

#include "core/support/Bytes.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// Collected records are nlohmann values; std::map keeps object keys sorted by byte value.
using Json = nlohmann::json;

namespace OBXJson {

// Nesting deeper than this is refused when reading and when writing, so that a hostile
// document can never exhaust the stack of the code that walks it.
inline constexpr int maximumDepth = 512;

// Parses one JSON text; absent for malformed, non-UTF-8 or too deeply nested input.
std::optional<Json> parse(std::string_view text) noexcept;

// The value under `key` when `object` is an object that has it, else null.
const Json* member(const Json& object, std::string_view key) noexcept;

// Parses and keeps the value only when it is an object.
std::optional<Json> parseObject(std::string_view text) noexcept;

// One-line text with sorted keys and "\/" for the slash; only objects and arrays at the top.
// Throws the serialiser's OBXError for anything that cannot be written (non-finite numbers,
// other top-level values, too deep nesting).
std::string compact(const Json& value);

// The pretty-printed document with sorted keys; any value at the top level.
std::string pretty(const Json& value);

} // namespace OBXJson

// The file-system helpers' serialiser of whole documents lives with the JSON it writes, so that
// reading and writing files needs no JSON.
namespace OBXSafeIO {

// The pretty-printed document with sorted keys. Throws the serialiser's OBXError.
Bytes json(const Json& value);

} // namespace OBXSafeIO
