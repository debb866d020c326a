#pragma once

#include <filesystem>
#include <optional>

// The platform answers that every desktop implementation shares.
namespace DesktopPaths {

// The first of the user's Downloads directories as the platform names it; it may not exist yet.
std::optional<std::filesystem::path> downloadsDirectory();

// True when anything is at `path`, a dangling symbolic link included: a package never replaces it.
bool somethingExistsAt(const std::filesystem::path& path) noexcept;

} // namespace DesktopPaths
