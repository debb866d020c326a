// Reading the package obx-inspect is given, from a path or standard input.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// The package's bytes as the command line names them: a file, or "-" for standard input.
struct PackageInput {
    // At most one byte more than the limit, so that a package beyond it is seen to be.
    std::string bytes;
    // Why nothing could be read, such as "it does not exist"; empty when the bytes were read.
    std::string problem;

    bool loaded() const { return problem.empty(); }
};

namespace OBXPackageInput {

inline constexpr std::string_view standardInput = "-";

// Never blocks on a FIFO or device: only a regular file (or standard input, when named) is read.
PackageInput load(const std::filesystem::path& package, std::size_t limit) noexcept;

} // namespace OBXPackageInput
