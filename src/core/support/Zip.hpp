// The ZIP archiver that packs a finished collection folder into its package.
#pragma once

#include <filesystem>
#include <functional>

namespace OBXZip {

// Writes a ZIP archive at `destination` whose single top-level entry is `folder` under its own
// name, holding the folder's regular files. The destination is created exclusively with 0600,
// so an existing file is never replaced and the package is never readable by others.
// Returns false on any failure. A file that this call created is removed again (only while the
// path still names that very file); anything else at the destination is never touched.
// `beforeCreate` runs after the archive is built, right before the destination is created; tests
// use it to plant a file in that window.
bool archiveFolder(const std::filesystem::path& folder, const std::filesystem::path& destination,
    const std::function<void()>& beforeCreate = {}) noexcept;

} // namespace OBXZip
