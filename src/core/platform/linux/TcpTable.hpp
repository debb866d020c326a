// The reader of the kernel's TCP tables behind the Linux socket lister.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The listening sockets of a "/proc/net/tcp" or "/proc/net/tcp6" table, and the socket links of
// "/proc/<pid>/fd".
namespace OBXTcpTable {

struct ListeningSocket {
    std::uint64_t inode = 0;
    // Host and port as the socket tool names them: "127.0.0.1:8080", "[::1]:8080", or "*:8080"
    // for a socket bound to every address.
    std::string name;

    friend bool operator==(const ListeningSocket&, const ListeningSocket&) = default;
};

// The rows in the listening state, in table order; the header, malformed rows and rows without an
// inode are skipped.
std::vector<ListeningSocket> listening(std::string_view table);

// The name of the address of `family` (AF_INET with 4 bytes, AF_INET6 with 16, in network order)
// and `port`; nothing for another family or size.
std::optional<std::string> socketName(int family, std::span<const std::uint8_t> address, std::uint16_t port);

// The inode of a descriptor link such as "socket:[12345]".
std::optional<std::uint64_t> socketInode(std::string_view linkTarget) noexcept;

} // namespace OBXTcpTable
