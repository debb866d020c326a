// The paths obx-collect is given: made absolute, home expanded, and the package's place checked.
#pragma once

#include <filesystem>
#include <string_view>

// The paths a user hands to obx-collect, checked when they are given rather than when the
// collection ends.
namespace CollectPaths {

// `path` made absolute against the working directory; unchanged when that is unknown.
std::filesystem::path absolute(const std::filesystem::path& path);

// A leading "~/" replaced by `home`, as a shell would have done.
std::filesystem::path expandHome(std::string_view text, const std::filesystem::path& home);

enum class OutputProblem { none, isFolder, alreadyExists, folderMissing, folderNotWritable };

// Whether a package can be created at the absolute `output`.
OutputProblem checkOutput(const std::filesystem::path& output);

} // namespace CollectPaths
