// The tool runner through which installation verification starts the signature tools.
#pragma once

#include "core/platform/Command.hpp"

#include <functional>
#include <string>
#include <vector>

// How installation verification runs the signature tools: a function, so that tests can answer
// for the tools.

// Runs a system tool and returns its status and output; callable from any thread.
using OBXToolRunner = std::function<OBXCommandResult(const std::string& executable, const std::vector<std::string>&)>;

namespace OBXInstallationScanner {

inline constexpr double verificationToolTimeoutSeconds = 12;

// Runs each tool through the command runner with a 12-second time-out.
OBXToolRunner defaultToolRunner();

} // namespace OBXInstallationScanner
