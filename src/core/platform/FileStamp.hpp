// File stamps, which tell that a product file has not changed since it was last read.
#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/types.h>

// What identifies a file's content without reading it: the same device, inode, size and change
// times mean the same bytes.
struct OBXFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::timespec modified {};
    std::timespec changed {};

    friend bool operator==(const OBXFileStamp& left, const OBXFileStamp& right) noexcept
    {
        return left.device == right.device && left.inode == right.inode && left.size == right.size
            && left.modified.tv_sec == right.modified.tv_sec && left.modified.tv_nsec == right.modified.tv_nsec
            && left.changed.tv_sec == right.changed.tv_sec && left.changed.tv_nsec == right.changed.tv_nsec;
    }
};

namespace OBXFileStamps {

// The stamp of the regular file `path` names, links followed; none when it cannot be examined.
std::optional<OBXFileStamp> of(const std::filesystem::path& path) noexcept;

// The stamp when it can be trusted: a file changed within the last second may change again
// without its times moving, and gives none.
inline std::optional<OBXFileStamp> settled(const std::filesystem::path& path) noexcept
{
    const auto stamp = of(path);
    const auto settledBefore = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - 1;
    if (!stamp || stamp->modified.tv_sec >= settledBefore || stamp->changed.tv_sec >= settledBefore)
        return std::nullopt;
    return stamp;
}

} // namespace OBXFileStamps
