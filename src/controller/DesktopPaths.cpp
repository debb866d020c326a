#include "controller/DesktopPaths.hpp"

#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace DesktopPaths {

std::optional<std::filesystem::path> downloadsDirectory()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    if (locations.isEmpty() || locations.first().isEmpty())
        return std::nullopt;
    return std::filesystem::path(QFile::encodeName(locations.first()).toStdString());
}

bool somethingExistsAt(const std::filesystem::path& path) noexcept
{
    struct stat info { };
    return lstat(path.c_str(), &info) == 0;
}

} // namespace DesktopPaths
