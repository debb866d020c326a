// The user's home and temporary directories, read from the environment with their fallbacks.
#include "core/platform/Directories.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace OBXDirectories {

namespace {

// "/home/alice/", "/home/alice/." and "//home//alice" all become "/home/alice", the spelling the
// product's own paths use.
std::filesystem::path normalised(const std::filesystem::path& path)
{
    // Rebuilt from a single root, which drops doubled slashes and the empty last part that a
    // trailing slash leaves.
    std::filesystem::path normal("/");
    for (const auto& part : path.lexically_normal()) {
        if (!part.empty() && part != "/" && part != ".")
            normal /= part;
    }
    // A relative path must not take the rebuilt form, which would make it absolute.
    return path.is_absolute() ? normal : path.lexically_normal();
}

} // namespace

std::filesystem::path home()
{
    if (const char* value = std::getenv("HOME"); value && *value)
        return normalised(value);
    passwd entry {};
    passwd* found = nullptr;
    // The entry's strings live in this buffer, so it must last until the directory is copied into
    // the result.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::filesystem::path temporary()
{
    if (const char* value = std::getenv("TMPDIR"); value && *value)
        return value;
    return "/tmp";
}

} // namespace OBXDirectories
