// The running processes and their listening TCP sockets, each given as the platform's tool output.
#pragma once

#include "core/platform/Command.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The process lister and the open-socket lister. Each result is a tool's: its status and its
// output in the tool's own form, so that one reader serves every platform. macOS runs the tools;
// Linux reads "/proc" in process and writes what the tools would.
namespace OBXProcessListers {

// Every process, one line each: pid, parent, elapsed time ([[dd-]hh:]mm:ss) and command name,
// without header, as the tool prints them.
inline const std::vector<std::string> processToolArguments = { "-axo", "pid=,ppid=,etime=,comm=" };
// Listening TCP sockets, numeric hosts and ports, in field output form ("p" and "n" lines).
inline const std::vector<std::string> socketToolArguments = { "-nP", "-iTCP", "-sTCP:LISTEN", "-Fpcn" };
inline constexpr double timeoutSeconds = 3;

OBXCommandResult processes() noexcept;

// The listening sockets of `owners`; other processes' sockets may be left out, but the status is
// the tool's for the whole machine: 0 when some process was found listening, else 1.
OBXCommandResult listeningSockets(std::span<const std::int64_t> owners) noexcept;

} // namespace OBXProcessListers
