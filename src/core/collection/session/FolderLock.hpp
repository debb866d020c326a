// The lock a running collection holds on its folder, so that recovery leaves it alone.
#pragma once

#include "core/support/UniqueFd.hpp"

#include <filesystem>

namespace OBXFolderLock {

// An exclusive lock on `folder`, held while the returned descriptor stays open and released by
// the system when its holder dies. A running collection holds its folder's, so that recovery
// never takes a live collection. Empty when someone else holds it or the folder cannot be opened.
UniqueFd acquire(const std::filesystem::path& folder) noexcept;

} // namespace OBXFolderLock
