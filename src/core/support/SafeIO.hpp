// The collector's file-system helpers: confined tail reads of product files and atomic writes.
#pragma once

#include "core/support/Bytes.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace OBXSafeIO {

// At most `limit` bytes from the end of `url`, only when its fully resolved path lies strictly
// inside the resolved `root` and it is a regular file. A tail that starts part-way into the file
// begins after its first line feed. Absent for every problem; never blocks on a FIFO or device.
std::optional<Bytes> readTail(
    const std::filesystem::path& url, const std::filesystem::path& root, std::int64_t limit) noexcept;

// Replaces `url` atomically with `data` and leaves it with permissions 0600.
// Throws OBXError carrying errno; on failure the earlier content stays in place.
void write(std::string_view data, const std::filesystem::path& url);

} // namespace OBXSafeIO
