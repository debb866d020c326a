// Feeds arbitrary bytes as a netlink datagram to the sock_diag reply parser and traps on a socket
// without an inode, a name not shaped as the socket tool shapes it, or a reply both done and failed.
#include "core/platform/linux/SocketDiagnostics.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

bool isAddress(int family, const std::string& host)
{
    unsigned char bytes[16];
    return inet_pton(family, host.c_str(), bytes) == 1;
}

// "*:port", "192.0.2.1:port" or "[2001:db8::1]:port", with a port of at most 65535.
bool isSocketName(const std::string& name)
{
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon + 1 == name.size())
        return false;
    unsigned port = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data() + colon + 1, end, port);
    if (error != std::errc() || stop != end || port > 65535)
        return false;
    const std::string host = name.substr(0, colon);
    if (host == "*")
        return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return isAddress(AF_INET6, host.substr(1, host.size() - 2));
    return isAddress(AF_INET, host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto reply = OBXSocketDiagnostics::parse(std::as_bytes(std::span(data, size)));
    if (reply.done && reply.failed)
        std::abort();
    for (const auto& socket : reply.sockets) {
        if (socket.inode == 0 || !isSocketName(socket.name))
            std::abort();
    }
    return 0;
}
