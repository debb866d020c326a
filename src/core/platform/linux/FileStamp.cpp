// File stamps on Linux, from stat's nanosecond times.
#include "core/platform/FileStamp.hpp"

#include <sys/stat.h>

namespace OBXFileStamps {

std::optional<OBXFileStamp> of(const std::filesystem::path& path) noexcept
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return OBXFileStamp { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
}

} // namespace OBXFileStamps
