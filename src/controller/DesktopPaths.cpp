#include "controller/DesktopPaths.hpp"

#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace DesktopPaths {

std::optional<std::filesystem::path> downloadsDirectory()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    if (locations.isEmpty() || locations.first().isEmpty())
        return std::nullopt;
    std::filesystem::path downloads(QFile::encodeName(locations.first()).toStdString());
    if (!isWritableDirectory(downloads))
        return std::nullopt;
    return downloads;
}

bool isWritableDirectory(const std::filesystem::path& path) noexcept
{
    struct stat info { };
    // access() also answers for read-only file systems, which the permission bits do not show.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

bool somethingExistsAt(const std::filesystem::path& path) noexcept
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0;
}

} // namespace DesktopPaths
