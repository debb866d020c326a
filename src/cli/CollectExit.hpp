// obx-collect's exit statuses and the check of its output path.
#pragma once

#include <filesystem>
#include <optional>

// Exit statuses of obx-collect.
enum class CollectExit : int {
    packaged = 0,
    packageNotSaved = 1,
    existingPackage = 2,
    discarded = 3,
    couldNotBegin = 4,
    stoppedBeforeBegin = 5,
    usage = 64,
};

// The exit status when `output` (absolute) cannot take a package, after saying why on standard
// error; absent when it can, or when no output was named.
std::optional<CollectExit> refusedOutput(const std::optional<std::filesystem::path>& output);
