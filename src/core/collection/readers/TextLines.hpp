// The line splitting shared by the readers, and the JSON-lines text of a list of records.
#pragma once

#include "core/support/Json.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OBXTextLines {

// Splits `text` at line feeds and drops empty lines. A carriage return before a line feed stays
// part of its line: JSON readers take it as white space, and other readers see it as text.
std::vector<std::string_view> split(std::string_view text);

// The position of the last line feed in `bytes` before `end`, or npos: rfind('\n', end - 1),
// eight bytes at a time.
std::size_t lastFeedBefore(std::string_view bytes, std::size_t end) noexcept;

// The last `count` non-empty lines of `bytes` as they are, oldest first.
std::vector<std::string_view> lastRawLines(std::string_view bytes, std::size_t count);

// The last `count` non-empty lines of `bytes` decoded as UTF-8 (invalid sequences replaced),
// oldest first.
std::vector<std::string> lastLines(std::string_view bytes, std::size_t count);

// One compact JSON line per record, each ended by a line feed; a single line feed when there are
// none. Throws the serialiser's error.
std::string jsonLines(std::span<const Json> records);

} // namespace OBXTextLines
