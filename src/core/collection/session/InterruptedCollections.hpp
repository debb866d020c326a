// The search of the temporary folder for collections that their collector left behind.
#pragma once

#include <filesystem>
#include <vector>

// Collection folders left behind by a collector that ended before packaging or discarding (killed,
// crashed, the power lost).
namespace OBXInterruptedCollections {

// The folders "Corvantide-OBX-" and a collection ID directly inside `temporaryRoot` that are
// 0700, owned by this user, hold a collection timeline and are held by no running collector;
// sorted by name.
std::vector<std::filesystem::path> find(const std::filesystem::path& temporaryRoot);

} // namespace OBXInterruptedCollections
