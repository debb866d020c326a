#include "cli/CollectPaths.hpp"

#include "controller/DesktopPaths.hpp"
#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace CollectPaths {

std::filesystem::path absolute(const std::filesystem::path& path)
{
    std::error_code error;
    auto result = std::filesystem::absolute(path, error);
    return error ? path : result;
}

std::filesystem::path expandHome(std::string_view text, const std::filesystem::path& home)
{
    if (text.starts_with("~/"))
        return home / text.substr(2);
    return std::filesystem::path(text);
}

OutputProblem checkOutput(const std::filesystem::path& output)
{
    struct stat info { };
    if (stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return OutputProblem::isFolder;
    if (DesktopPaths::somethingExistsAt(output))
        return OutputProblem::alreadyExists;
    std::error_code error;
    if (!std::filesystem::is_directory(output.parent_path(), error))
        return OutputProblem::folderMissing;
    if (!DesktopPaths::isWritableDirectory(output.parent_path()))
        return OutputProblem::folderNotWritable;
    return OutputProblem::none;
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

} // namespace CollectPaths
