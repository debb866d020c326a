// Lists the collection folders that a collector left behind and that no running collector holds.
#include "core/collection/session/InterruptedCollections.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/session/FolderLock.hpp"
#include "core/support/UUID.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

namespace OBXInterruptedCollections {
namespace {

bool isCollectionName(const std::string& name)
{
    const std::string_view prefix = OBXPackageLayout::folderPrefix;
    return name.starts_with(prefix) && OBXUUID::parse(std::string_view(name).substr(prefix.size()));
}

bool isLeftBehind(const std::filesystem::path& folder)
{
    struct stat info { };
    // lstat does not follow links, so a symbolic link to a suitable folder is refused. The mask
    // includes the special bits: 01700 fails as 0755 does.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()
        || (info.st_mode & 07777) != 0700)
        return false;
    struct stat timeline { };
    if (lstat((folder / OBXPackageLayout::collectionTimeline).c_str(), &timeline) != 0 || !S_ISREG(timeline.st_mode))
        return false;
    // The lock is a temporary and is released on return, so a true result reserves nothing;
    // whoever takes the folder must lock it again.
    return static_cast<bool>(OBXFolderLock::acquire(folder));
}

} // namespace

std::vector<std::filesystem::path> find(const std::filesystem::path& temporaryRoot)
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    // An error ends the loop quietly: an unreadable root gives an empty list, and a later failure
    // gives the folders found so far.
    for (std::filesystem::directory_iterator entries(temporaryRoot, error), end; !error && entries != end;
         entries.increment(error)) {
        if (isCollectionName(entries->path().filename().string()) && isLeftBehind(entries->path()))
            folders.push_back(entries->path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

} // namespace OBXInterruptedCollections
