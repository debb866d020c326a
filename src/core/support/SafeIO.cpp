// Tail reads confined to a root without following links, and atomic private writes.
#include "core/support/SafeIO.hpp"

#include "core/support/Error.hpp"
#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace OBXSafeIO {
namespace {

// The path with every link resolved, absent when it does not exist. realpath allocates the result
// with malloc, so free must release it.
std::optional<std::string> canonicalPath(const std::filesystem::path& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

// Opens `relative` below the open directory `directory` one component at a time without
// following any link, so a path swapped for a link after it was resolved is refused.
UniqueFd openBelow(UniqueFd directory, const std::filesystem::path& relative)
{
    std::vector<std::filesystem::path> components(relative.begin(), relative.end());
    for (std::size_t index = 0; index < components.size(); ++index) {
        const bool last = index + 1 == components.size();
        // Every component but the last must be a directory. O_NONBLOCK keeps the open of a FIFO
        // from waiting for a writer; the caller then refuses it by its type.
        const int flags = O_CLOEXEC | O_NOFOLLOW | (last ? O_RDONLY | O_NONBLOCK : O_RDONLY | O_DIRECTORY);
        UniqueFd next(openat(directory.get(), components[index].c_str(), flags));
        if (!next)
            return {};
        directory = std::move(next);
    }
    return directory;
}

// Reads from `limit` bytes before the end, or from the start of a shorter file: with 100 bytes and
// a limit of 30 it starts at 70.
std::optional<Bytes> readFrom(int descriptor, std::int64_t limit)
{
    const off_t size = lseek(descriptor, 0, SEEK_END);
    if (size < 0)
        return std::nullopt;
    const off_t start = size >= limit ? size - static_cast<off_t>(limit) : 0;
    if (lseek(descriptor, start, SEEK_SET) < 0)
        return std::nullopt;

    Bytes buffer;
    constexpr std::size_t chunk = 1 << 16;
    const auto wanted = static_cast<std::size_t>(limit);
    buffer.reserve(std::min(wanted, static_cast<std::size_t>(size - start)));
    // The file may grow or shrink meanwhile, so the loop ends at the limit or at the end of file,
    // not at the size measured above.
    while (buffer.size() < wanted) {
        const std::size_t used = buffer.size();
        const std::size_t step = std::min(chunk, wanted - used);
        buffer.resize(used + step);
        const ssize_t got = ::read(descriptor, buffer.data() + used, step);
        if (got < 0) {
            if (errno == EINTR) {
                // Drops the unfilled step, so that the retry reads to the same place.
                buffer.resize(used);
                continue;
            }
            return std::nullopt;
        }
        buffer.resize(used + static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    // A file of exactly `limit` bytes was read from its start and keeps its first line. A longer
    // one loses everything up to the first line feed; a tail without any is returned whole.
    if (size > limit) {
        const auto lineEnd = buffer.find('\n');
        if (lineEnd != Bytes::npos)
            buffer.erase(0, lineEnd + 1);
    }
    return buffer;
}

} // namespace

std::optional<Bytes> readTail(
    const std::filesystem::path& url, const std::filesystem::path& root, std::int64_t limit) noexcept
{
    if (limit <= 0)
        return std::nullopt;
    try {
        const auto rootPath = canonicalPath(root);
        const auto filePath = canonicalPath(url);
        if (!rootPath || !filePath)
            return std::nullopt;
        // The closing slash keeps "/data/app2" from passing as inside "/data/app".
        const std::string prefix = *rootPath == "/" ? "/" : *rootPath + "/";
        if (filePath->size() <= prefix.size() || filePath->compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;

        UniqueFd rootDirectory(open(rootPath->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!rootDirectory)
            return std::nullopt;
        // The resolved path holds no links, so openBelow refuses only one that changed since.
        const UniqueFd file = openBelow(std::move(rootDirectory), filePath->substr(prefix.size()));
        if (!file)
            return std::nullopt;
        struct stat info { };
        // Checks the open descriptor rather than the path, so the file checked is the file read.
        if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return readFrom(file.get(), limit);
    } catch (...) {
        return std::nullopt;
    }
}

void write(std::string_view data, const std::filesystem::path& url)
{
    const std::filesystem::path directory = url.has_parent_path() ? url.parent_path() : ".";
    // The temporary file lies beside the target because rename cannot cross file systems.
    std::string temporary = (directory / ("." + url.filename().string() + ".obx-XXXXXX")).string();
    // mkostemp creates the file exclusively with 0600, whatever the umask.
    UniqueFd file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        throw OBXError::posix(errno, "Could not write " + url.filename().string());

    // Takes the error number as an argument, so errno is read before unlink can change it.
    const auto fail = [&](int errorNumber) {
        unlink(temporary.c_str());
        return OBXError::posix(errorNumber, "Could not write " + url.filename().string());
    };
    // A write may take only part of the data; the next one goes on from there.
    for (std::size_t written = 0; written < data.size();) {
        const ssize_t count = ::write(file.get(), data.data() + written, data.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    // Closing comes before the rename, so an error reported only at close still leaves the earlier
    // content in place.
    if (fchmod(file.get(), 0600) != 0 || file.close() != 0)
        throw fail(errno);
    if (rename(temporary.c_str(), url.c_str()) != 0)
        throw fail(errno);
}

} // namespace OBXSafeIO
