// Finds, packages and discards interrupted collections for both front ends.
#include "controller/InterruptedCollections.hpp"

#include "controller/PackageName.hpp"
#include "core/collection/session/InterruptedCollections.hpp"
#include "core/collection/session/Session.hpp"
#include "core/platform/Directories.hpp"

namespace InterruptedCollections {

std::vector<std::filesystem::path> find()
{
    return OBXInterruptedCollections::find(OBXDirectories::temporary());
}

std::filesystem::path defaultDestinationFolder(const std::optional<std::filesystem::path>& downloads)
{
    // Only presence is tested here, so the caller must settle beforehand whether the folder can be
    // written to, as DesktopPaths::downloadsDirectory does.
    return downloads.value_or(OBXDirectories::temporary());
}

std::filesystem::path packagePath(const std::filesystem::path& destinationFolder, OBXTime now)
{
    return destinationFolder / OBXPackageName::make(now);
}

void package(const std::filesystem::path& folder, const std::filesystem::path& destination)
{
    // Errors from reopening and from packaging both pass to the caller, unlike in discard().
    OBXSession::reopen(folder, OBXDirectories::home())->package(destination);
}

bool discard(const std::filesystem::path& folder) noexcept
{
    // The try covers reopening as well as removal, so a failure in either gives false; an
    // exception leaving this noexcept function would end the process.
    try {
        auto session = OBXSession::reopen(folder, OBXDirectories::home());
        session->discard();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace InterruptedCollections
