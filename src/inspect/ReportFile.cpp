// Writing the HTML report to a new file only, never over an existing one.
#include "inspect/ReportFile.hpp"

#include "core/support/Error.hpp"
#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OBXReportFile {
namespace {

// A bare name such as "report.html" has no parent path, so its folder is the current one.
std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

std::optional<std::string> refusal(const std::filesystem::path& path)
{
    struct stat info { };
    // lstat does not follow links, so even a symbolic link that points nowhere counts as something
    // there.
    if (lstat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? "it is a folder" : "something already exists there and is never replaced";
    if (errno != ENOENT)
        return "it cannot be checked";
    if (stat(folderOf(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "its folder does not exist";
    return std::nullopt;
}

void writeNew(std::string_view data, const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    std::string temporary = (folderOf(path) / ("." + name + ".obx-XXXXXX")).string();
    // mkostemp creates the file exclusively with 0600, whatever the umask.
    UniqueFd file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        throw OBXError::posix(errno, "Could not write " + name);
    // Takes the error number as an argument because unlink may overwrite errno.
    const auto fail = [&](int errorNumber) {
        unlink(temporary.c_str());
        return OBXError::posix(errorNumber, "Could not write " + name);
    };
    // write may take fewer bytes than offered, so each round continues after those already
    // written.
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t count = ::write(file.get(), data.data() + written, data.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw fail(errno);
        written += static_cast<std::size_t>(count);
    }
    if (fsync(file.get()) != 0 || file.close() != 0)
        throw fail(errno);
    // A hard link fails with EEXIST instead of replacing: the rename that never replaces.
    if (link(temporary.c_str(), path.c_str()) != 0)
        throw fail(errno);
    unlink(temporary.c_str());
}

} // namespace OBXReportFile
