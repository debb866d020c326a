// The collections left behind by a collector that ended before packaging.
#pragma once

#include "core/support/TimeText.hpp"

#include <filesystem>
#include <optional>
#include <vector>

// Collections whose collector ended before packaging (killed, crashed, the power lost), as both
// front ends offer them at start: packaged as they stand, or discarded.
namespace InterruptedCollections {

// Their folders in the temporary directory, sorted by name. Folders of running collections are
// never listed.
std::vector<std::filesystem::path> find();

// Where a recovered package goes without a name from the user: the Downloads folder when a
// package can be written there, else the temporary directory.
std::filesystem::path defaultDestinationFolder(const std::optional<std::filesystem::path>& downloads);

// A fresh package name for a recovered collection, beside the automatic ones.
std::filesystem::path packagePath(const std::filesystem::path& destinationFolder, OBXTime now);

// Packages `folder` as it stands at `destination` and removes the folder. Throws OBXError when
// the folder is in use or the package cannot be written; the folder then stays.
void package(const std::filesystem::path& folder, const std::filesystem::path& destination);

// Removes `folder` unless a running collector holds it; false when it was not removed.
bool discard(const std::filesystem::path& folder) noexcept;

} // namespace InterruptedCollections
