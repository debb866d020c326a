// The obx-collect --recover command.
#pragma once

#include "cli/CollectExit.hpp"

#include <filesystem>
#include <optional>

// obx-collect --recover: packages every collection whose collector ended before packaging.
namespace RecoverCommand {

// Packages each interrupted collection, at `output` (absolute) when given and only one was found,
// else in Downloads or the temporary directory, removes its folder and prints the package's path
// on standard output. Returns the exit status.
CollectExit run(const std::optional<std::filesystem::path>& output);

// Says on standard error when interrupted collections are waiting, so that a user who starts a new
// collection learns how to recover them.
void mentionWaiting();

} // namespace RecoverCommand
