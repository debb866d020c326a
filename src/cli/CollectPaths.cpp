// Makes obx-collect's paths absolute, expands "~/" and checks where a package is to be created.
#include "cli/CollectPaths.hpp"

#include "controller/DesktopPaths.hpp"

#include <sys/stat.h>

#include <system_error>

namespace CollectPaths {

// Reshapes paths as text or asks the file system whether a package can be created at one. The
// check reports only the first problem it meets, and it needs an absolute path because a bare file
// name has an empty parent.
std::filesystem::path absolute(const std::filesystem::path& path)
{
    std::error_code error;
    auto result = std::filesystem::absolute(path, error);
    return error ? path : result;
}

std::filesystem::path expandHome(std::string_view text, const std::filesystem::path& home)
{
    // "~/a.log" becomes a.log under `home`; "~" alone and "~name/a.log" stay as typed.
    if (text.starts_with("~/"))
        return home / text.substr(2);
    return std::filesystem::path(text);
}

OutputProblem checkOutput(const std::filesystem::path& output)
{
    struct stat info { };
    // Comes first so that a folder, or a link to one, is not reported as an existing file.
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

} // namespace CollectPaths
