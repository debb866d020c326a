// The Downloads folder, writable folders, server log refusals and existing files, for every desktop.
#include "controller/DesktopPaths.hpp"

#include "core/support/UniqueFd.hpp"

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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

std::optional<std::string> serverLogRefusal(const std::filesystem::path& log)
{
    struct stat info { };
    if (stat(log.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "it does not exist" : "it cannot be read";
    if (!S_ISREG(info.st_mode))
        return std::string(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
    // Opening it is the only sure test of reading it; a regular file never blocks the open.
    if (!UniqueFd(open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)))
        return std::string("it cannot be read");
    return std::nullopt;
}

std::filesystem::path serverLogIdentity(const std::filesystem::path& log)
{
    std::error_code unresolved;
    auto resolved = std::filesystem::weakly_canonical(log, unresolved);
    return unresolved ? log : resolved;
}

bool somethingExistsAt(const std::filesystem::path& path) noexcept
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0;
}

} // namespace DesktopPaths
