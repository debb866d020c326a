// Conversions of the fields of tool output: integers, ports and the first characters of a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small conversions of tool output fields.
namespace OBXTextFields {

// A whole decimal integer with an optional sign; nothing else, not even blanks, is allowed.
std::optional<std::int64_t> decimalInteger(std::string_view text) noexcept;

// A whole unsigned decimal number from 0 to 65535, optionally preceded by "+".
std::optional<std::uint16_t> port(std::string_view text) noexcept;

// The first `count` user-perceived characters (grapheme clusters) of UTF-8 `text`.
std::string firstCharacters(std::string_view text, std::size_t count);

} // namespace OBXTextFields
