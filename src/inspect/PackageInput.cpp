// Loading the package's bytes from a regular file or standard input, up to a limit.
#include "inspect/PackageInput.hpp"

#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace OBXPackageInput {
namespace {

PackageInput refused(std::string problem)
{
    return { {}, std::move(problem) };
}

PackageInput readAll(int descriptor, std::size_t limit)
{
    PackageInput input;
    constexpr std::size_t chunk = std::size_t(1) << 20;
    // Reads up to one byte past the limit. With a limit of 10 the buffer grows to 11 at most, and
    // a size of 11 tells the caller that the package is too long.
    while (input.bytes.size() <= limit) {
        const std::size_t filled = input.bytes.size();
        input.bytes.resize(filled + std::min(chunk, limit + 1 - filled));
        const ssize_t step = ::read(descriptor, input.bytes.data() + filled, input.bytes.size() - filled);
        if (step < 0 && errno == EINTR) {
            // Drops the space added for the interrupted read, which would otherwise count as data.
            input.bytes.resize(filled);
            continue;
        }
        if (step < 0)
            return refused("it could not be read");
        // A read may return less than was asked for, so the buffer is cut to what arrived; zero
        // bytes mean the end.
        input.bytes.resize(filled + static_cast<std::size_t>(step));
        if (step == 0)
            break;
    }
    return input;
}

} // namespace

PackageInput load(const std::filesystem::path& package, std::size_t limit) noexcept
{
    try {
        if (package == standardInput)
            return readAll(STDIN_FILENO, limit);
        // O_NONBLOCK keeps the open from waiting for a FIFO's writer, before the type is known.
        const UniqueFd file(open(package.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!file) {
            if (errno == ENOENT || errno == ENOTDIR)
                return refused("it does not exist");
            return refused(errno == EISDIR ? "it is a folder" : "it cannot be opened for reading");
        }
        struct stat info { };
        // Examines the open descriptor, not the path, so the file checked is the one read.
        if (fstat(file.get(), &info) != 0)
            return refused("it cannot be examined");
        if (S_ISDIR(info.st_mode))
            return refused("it is a folder");
        if (!S_ISREG(info.st_mode))
            return refused("it is not a regular file");
        return readAll(file.get(), limit);
    } catch (...) {
        // Growing the buffer can throw, and an exception leaving this noexcept function would end
        // the program.
        return refused("there is not enough memory to read it");
    }
}

} // namespace OBXPackageInput
