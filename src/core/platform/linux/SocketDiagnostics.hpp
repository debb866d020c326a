// The kernel's socket diagnostics over netlink, asked for the listening TCP sockets only.
#pragma once

#include "core/platform/linux/TcpTable.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Reading "/proc/net/tcp" walks every bucket of the kernel's table of established connections,
// which runs to hundreds of thousands on a large machine, on each read; asked for listening
// sockets only, sock_diag walks the listening table alone. This is what ss uses.
namespace OBXSocketDiagnostics {

// What one datagram of the kernel's dump held.
struct Reply {
    // The listening sockets it lists, named as the socket tool names them.
    std::vector<OBXTcpTable::ListeningSocket> sockets;
    // The dump's last message came.
    bool done = false;
    // An error message came, or a message that does not parse: nothing after it can be trusted.
    bool failed = false;
};

// The messages of one datagram from the kernel, in order.
Reply parse(std::span<const std::byte> datagram);

// The listening TCP sockets of both families, IPv4 first; nothing when the kernel does not
// answer in full (no sock_diag, a refusal, a time-out), so that the caller reads the tables instead.
std::optional<std::vector<OBXTcpTable::ListeningSocket>> listeningTcpSockets() noexcept;

} // namespace OBXSocketDiagnostics
