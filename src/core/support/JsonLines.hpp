// Appending records to the collector's JSON-lines files.
#pragma once

#include "core/support/Bytes.hpp"
#include "core/support/Json.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace OBXJsonLines {

// The content of the JSON-lines `file` (inside `root`) followed by `record` as one compact line,
// or absent when the file already holds `bound` bytes or more. A file that cannot be read counts
// as empty. Throws the serialiser's error.
std::optional<Bytes> appended(
    const std::filesystem::path& file, const std::filesystem::path& root, const Json& record, std::size_t bound);

} // namespace OBXJsonLines
