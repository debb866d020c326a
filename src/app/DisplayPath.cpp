// Writes a path for the window, with the home directory as "~".
#include "app/DisplayPath.hpp"

#include <QFile>

QString displayPath(const std::filesystem::path& path, const std::filesystem::path& home)
{
    const auto shown
        = [](const std::filesystem::path& part) { return QFile::decodeName(QByteArray::fromStdString(part.native())); };
    // For home /home/ann, /home/ann/x becomes ~/x, but /home/anna/x gives ../anna/x and is shown
    // whole.
    const auto relative = path.lexically_relative(home);
    if (home.empty() || relative.empty() || *relative.begin() == "..")
        return shown(path);
    if (relative == ".")
        return QStringLiteral("~");
    return QStringLiteral("~/") + shown(relative);
}
