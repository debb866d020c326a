// The reader of old text-form property lists behind the property-list string reader.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The old text form of property lists: { key = value; }, ( a, b ), <0fbd>, quoted and unquoted
// strings and C comments. Only the top-level dictionary's strings are kept.
namespace OBXTextPropertyList {

// Arrays and dictionaries nested deeper than this are refused.
inline constexpr int maximumNesting = 128;

// The string values under `keys` of the top-level dictionary, UTF-8 with U+FFFD for invalid
// bytes; absent when `bytes` are not one well-formed dictionary in the old text form. Reads each
// byte a bounded number of times and recurses at most `maximumNesting` levels.
std::optional<std::map<std::string, std::string>> read(std::string_view bytes, std::span<const std::string_view> keys);

} // namespace OBXTextPropertyList
