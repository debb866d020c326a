// Starting one external tool as the command runner's child, shielded from the collector's signals.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace OBXToolLaunch {

// Starts `executable` (no shell, no path search) with `arguments`: standard input from the null
// device, standard output and error into `outputDescriptor`, in a process group of its own, with
// the terminal's signals blocked, and tied to this process so that it dies with it. The pid, or
// -1 when the tool did not start.
pid_t start(const std::string& executable, const std::vector<std::string>& arguments, int outputDescriptor) noexcept;

} // namespace OBXToolLaunch
