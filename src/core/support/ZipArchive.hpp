#pragma once

#include <filesystem>

namespace OBXZip {

// Writes a ZIP archive at `destination` whose single top-level entry is `folder` under its own
// name, holding the folder's regular files. The destination is created exclusively with 0600,
// so an existing file is never replaced and the package is never readable by others.
// Returns false on any failure; whatever was left at the destination is the caller's to remove.
bool archiveFolder(const std::filesystem::path& folder, const std::filesystem::path& destination) noexcept;

} // namespace OBXZip
