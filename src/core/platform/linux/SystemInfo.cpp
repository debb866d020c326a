// The machine facts on Linux, from os-release, uname, sysconf and the DMI tables.
#include "core/platform/SystemInfo.hpp"

#include "core/platform/linux/OsRelease.hpp"
#include "core/support/BuildSettings.hpp"
#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace OBXSystemInfo {
namespace {

constexpr std::size_t systemFileLimit = 64 * 1024;

// Reads the start of a small system file. Attribute files of sysfs report a size their content
// does not have, so the read is bounded by the limit alone, never by a seek from the end.
std::string readSystemFile(const char* path)
{
    UniqueFd file(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info { };
    if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    std::string content(systemFileLimit, '\0');
    std::size_t used = 0;
    while (used < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + used, content.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    content.resize(used);
    return content;
}

} // namespace

std::string operatingSystemVersion()
{
    std::string name = OBXOsRelease::value(readSystemFile("/etc/os-release"), "PRETTY_NAME");
    if (name.empty())
        name = OBXOsRelease::value(readSystemFile("/usr/lib/os-release"), "PRETTY_NAME");
    struct utsname system { };
    const std::string kernel = uname(&system) == 0 ? std::string("Linux ") + system.release : std::string();
    if (name.empty())
        return kernel;
    return kernel.empty() ? name : name + " (" + kernel + ")";
}

std::int64_t logicalProcessors() noexcept
{
    const long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? count : 1;
}

std::uint64_t physicalMemoryBytes() noexcept
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Machines without DMI tables, such as most virtual machines, have no model name.
std::string hardwareModel()
{
    return readSystemFile("/sys/class/dmi/id/product_name");
}

std::string buildArchitecture()
{
    return OBXBuildSettings::architecture;
}

} // namespace OBXSystemInfo
