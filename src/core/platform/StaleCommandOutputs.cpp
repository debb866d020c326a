// Clean-up of output files that tool runs of a killed collector left in the temporary directory.
#include "core/platform/Command.hpp"
#include "core/platform/Directories.hpp"
#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string_view>
#include <system_error>

namespace OBXCommand {
namespace {

constexpr std::size_t uuidTextLength = 36;
// A run locks its output at once; an unlocked file this old belongs to no run.
constexpr std::time_t staleAfterSeconds = 10;

bool isStale(const std::filesystem::path& file, std::time_t now) noexcept
{
    struct stat info { };
    if (lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()
        || now - info.st_mtime < staleAfterSeconds)
        return false;
    const UniqueFd opened(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return opened && flock(opened.get(), LOCK_EX | LOCK_NB) == 0;
}

} // namespace

void removeStaleOutputs() noexcept
{
    try {
        const std::time_t now = std::time(nullptr);
        std::error_code error;
        for (std::filesystem::directory_iterator entries(OBXDirectories::temporary(), error), end;
             !error && entries != end; entries.increment(error)) {
            const std::string name = entries->path().filename().string();
            if (name.size() == std::string_view(outputPrefix).size() + uuidTextLength && name.starts_with(outputPrefix)
                && isStale(entries->path(), now))
                unlink(entries->path().c_str());
        }
    } catch (...) {
        // Leftovers stay for the next start.
    }
}

} // namespace OBXCommand
