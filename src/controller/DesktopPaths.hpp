// The paths and path checks that every desktop shares.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The platform answers that every desktop implementation shares.
namespace DesktopPaths {

// The first of the user's Downloads directories as the platform names it, when it is a directory
// this user can create a package in. Otherwise nothing, so that an automatic package goes to the
// temporary directory instead of failing at the end of the collection.
std::optional<std::filesystem::path> downloadsDirectory();

// True when `path` is a directory (or a link to one) in which this user may create files.
bool isWritableDirectory(const std::filesystem::path& path) noexcept;

// Why `log` cannot be added as a server log: absent when it is a readable regular file.
std::optional<std::string> serverLogRefusal(const std::filesystem::path& log);

// What tells two server logs apart: spellings of one file (a link, "..", a second slash) are one log.
std::filesystem::path serverLogIdentity(const std::filesystem::path& log);

// True when anything is at `path`, a dangling symbolic link included: a package never replaces it.
bool somethingExistsAt(const std::filesystem::path& path) noexcept;

} // namespace DesktopPaths
