// Takes the exclusive, non-blocking lock on a collection folder.
#include "core/collection/session/FolderLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

namespace OBXFolderLock {

UniqueFd acquire(const std::filesystem::path& folder) noexcept
{
    UniqueFd descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor || flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    return descriptor;
}

} // namespace OBXFolderLock
