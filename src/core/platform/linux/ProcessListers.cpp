// The process and socket listers on Linux: "/proc" read in process and printed as ps and lsof would.
#include "core/platform/ProcessListers.hpp"

#include "core/platform/linux/ProcessStat.hpp"
#include "core/platform/linux/SocketDiagnostics.hpp"
#include "core/platform/linux/TcpTable.hpp"
#include "core/support/UniqueFd.hpp"
#include "core/support/Utf8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>

namespace OBXProcessListers {
namespace {

using Clock = std::chrono::steady_clock;

// What the runner reports for a tool that could not start, and for one stopped at its time-out.
constexpr int couldNotStartStatus = -1;
constexpr int timedOutStatus = SIGTERM;
// The socket tool's status when it lists nothing.
constexpr int nothingListedStatus = 1;
// A stat line is well under a kilobyte; the socket tables hold a row per connection.
constexpr std::size_t statLimit = 4096;
constexpr std::size_t socketTableLimit = 16 * 1024 * 1024;

class Deadline {
public:
    Deadline()
        : end_(
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds)))
    { }
    bool passed() const { return Clock::now() >= end_; }

private:
    Clock::time_point end_;
};

// A file of "/proc", which reports no size: read until its end or `limit` bytes. No value when
// it cannot be opened, as when its process has ended.
std::optional<std::string> readProcFile(int directory, const char* path, std::size_t limit)
{
    const UniqueFd file(openat(directory, path, O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    std::string content;
    char buffer[statLimit];
    while (content.size() < limit) {
        const ssize_t got = ::read(file.get(), buffer, std::min(sizeof buffer, limit - content.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

// The entries of a directory whose names are whole decimal numbers, in increasing order.
std::vector<std::int64_t> numberedEntries(int directory, const char* path)
{
    const int descriptor = openat(directory, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    DIR* listing = fdopendir(descriptor);
    if (!listing) {
        close(descriptor);
        return {};
    }
    std::vector<std::int64_t> numbers;
    while (const dirent* entry = readdir(listing)) {
        char* end = nullptr;
        errno = 0;
        const long long number = std::strtoll(entry->d_name, &end, 10);
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && *end == '\0' && errno == 0)
            numbers.push_back(number);
    }
    closedir(listing);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string lastBytes(std::string text)
{
    if (text.size() <= static_cast<std::size_t>(OBXCommand::outputLimit))
        return text;
    return OBXUtf8::decodeLossy(std::string_view(text).substr(text.size() - OBXCommand::outputLimit));
}

double secondsSinceBoot() noexcept
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

OBXCommandResult listProcesses()
{
    const Deadline deadline;
    const UniqueFd proc(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!proc || ticksPerSecond <= 0)
        return { couldNotStartStatus, {} };
    const double now = secondsSinceBoot();
    std::string output;
    for (const std::int64_t pid : numberedEntries(proc.get(), ".")) {
        if (deadline.passed())
            return { timedOutStatus, lastBytes(std::move(output)) };
        // A process that ended since the listing has no stat any more, and no line.
        const auto stat = readProcFile(proc.get(), (std::to_string(pid) + "/stat").c_str(), statLimit);
        const auto fields = stat ? OBXProcessStat::parse(*stat) : std::nullopt;
        if (!fields)
            continue;
        const double started = static_cast<double>(fields->startTicks) / static_cast<double>(ticksPerSecond);
        const auto elapsed = static_cast<std::uint64_t>(std::max(0.0, std::floor(now - started)));
        output += std::to_string(pid) + ' ' + std::to_string(fields->parentPID) + ' '
            + OBXProcessStat::elapsedText(elapsed) + ' ' + OBXProcessStat::printableCommand(fields->command) + '\n';
    }
    return { 0, lastBytes(std::move(output)) };
}

using SocketNames = std::unordered_map<std::uint64_t, std::string>;

// From the kernel's socket diagnostics, or from its TCP tables where those do not answer.
SocketNames listeningSocketNames(int proc)
{
    SocketNames names;
    if (auto sockets = OBXSocketDiagnostics::listeningTcpSockets()) {
        for (auto& socket : *sockets)
            names.emplace(socket.inode, std::move(socket.name));
        return names;
    }
    for (const char* table : { "net/tcp", "net/tcp6" }) {
        const auto content = readProcFile(proc, table, socketTableLimit);
        if (!content)
            continue;
        for (auto& socket : OBXTcpTable::listening(*content))
            names.emplace(socket.inode, std::move(socket.name));
    }
    return names;
}

// The names of the listening sockets among `pid`'s descriptors, in descriptor order. A folder of
// another user's process cannot be read and gives none.
std::vector<std::string> socketsOf(int proc, std::int64_t pid, const SocketNames& names, const Deadline& deadline)
{
    const std::string folder = std::to_string(pid) + "/fd";
    const UniqueFd descriptors(openat(proc, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors)
        return {};
    std::vector<std::string> sockets;
    char target[64];
    for (const std::int64_t descriptor : numberedEntries(descriptors.get(), ".")) {
        if (deadline.passed())
            break;
        const ssize_t length = readlinkat(descriptors.get(), std::to_string(descriptor).c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
            continue;
        const auto inode = OBXTcpTable::socketInode(std::string_view(target, static_cast<std::size_t>(length)));
        if (!inode)
            continue;
        if (const auto name = names.find(*inode); name != names.end())
            sockets.push_back(name->second);
    }
    return sockets;
}

OBXCommandResult listSockets(std::span<const std::int64_t> owners)
{
    const Deadline deadline;
    const UniqueFd proc(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc)
        return { couldNotStartStatus, {} };
    const SocketNames names = listeningSocketNames(proc.get());
    if (names.empty())
        return { nothingListedStatus, {} };

    std::vector<std::int64_t> wanted(owners.begin(), owners.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::string output;
    bool anyListed = false;
    for (const std::int64_t pid : wanted) {
        const auto sockets = socketsOf(proc.get(), pid, names, deadline);
        if (deadline.passed())
            return { timedOutStatus, lastBytes(std::move(output)) };
        if (sockets.empty())
            continue;
        anyListed = true;
        output += 'p' + std::to_string(pid) + '\n';
        for (const std::string& name : sockets)
            output += 'n' + name + '\n';
    }
    // The status tells whether anything at all listens, so the others are searched until one does.
    if (!anyListed) {
        for (const std::int64_t pid : numberedEntries(proc.get(), ".")) {
            if (std::binary_search(wanted.begin(), wanted.end(), pid))
                continue;
            anyListed = !socketsOf(proc.get(), pid, names, deadline).empty();
            if (deadline.passed())
                return { timedOutStatus, {} };
            if (anyListed)
                break;
        }
    }
    return { anyListed ? 0 : nothingListedStatus, lastBytes(std::move(output)) };
}

} // namespace

OBXCommandResult processes() noexcept
try {
    return listProcesses();
} catch (...) {
    return { couldNotStartStatus, {} };
}

OBXCommandResult listeningSockets(std::span<const std::int64_t> owners) noexcept
try {
    return listSockets(owners);
} catch (...) {
    return { couldNotStartStatus, {} };
}

} // namespace OBXProcessListers
