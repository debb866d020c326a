// Asks the kernel's sock_diag for the listening TCP sockets and parses its netlink replies.
#include "core/platform/linux/SocketDiagnostics.hpp"

#include "core/support/UniqueFd.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace OBXSocketDiagnostics {
namespace {

// The kernel's number for the listening state, as "/proc/net/tcp" prints it ("0A").
constexpr std::uint8_t listenState = 10;
// A dump arrives in datagrams of a few pages; one larger than this is cut and fails to parse.
constexpr std::size_t datagramLimit = 64 * 1024;
// As much as the tables may hold; a dump past it is not finished.
constexpr std::size_t dumpLimit = 16 * 1024 * 1024;
// Bounds each single receive, not the dump as a whole.
constexpr timeval replyTimeout { 1, 0 };

// Sends one request for `family` and gathers datagrams until the kernel's closing message. The
// result is the complete list or nothing; sockets gathered before a failure are dropped, so a
// caller never takes a partial list for a full one.
std::optional<std::vector<OBXTcpTable::ListeningSocket>> dump(int socket, std::uint8_t family, std::uint32_t sequence)
{
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.body.sdiag_family = family;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // The filter is a mask with one bit for each state: 1 << 10 selects the listening state and no
    // other.
    request.body.idiag_states = 1U << listenState;
    // The port number nl_pid stays zero, which addresses the kernel.
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (sendto(socket, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        != static_cast<ssize_t>(sizeof request))
        return std::nullopt;

    std::vector<OBXTcpTable::ListeningSocket> sockets;
    std::vector<std::byte> datagram(datagramLimit);
    std::size_t received = 0;
    // Tested before each receive, so the total may pass the limit by part of one datagram. Leaving
    // the loop this way means an unfinished dump and gives nothing.
    while (received < dumpLimit) {
        sockaddr_nl sender {};
        socklen_t senderSize = sizeof sender;
        const ssize_t got
            = recvfrom(socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0 && errno == EINTR)
            continue;
        // A time-out also arrives here, as a negative result with EAGAIN.
        if (got <= 0)
            return std::nullopt;
        // Only the kernel answers; a datagram from another process is no part of the dump.
        if (sender.nl_pid != 0)
            continue;
        received += static_cast<std::size_t>(got);
        // Only the bytes just received are parsed, since the buffer still holds the rest of
        // earlier datagrams.
        auto reply = parse(std::span(datagram).first(static_cast<std::size_t>(got)));
        if (reply.failed)
            return std::nullopt;
        sockets.insert(sockets.end(), std::make_move_iterator(reply.sockets.begin()),
            std::make_move_iterator(reply.sockets.end()));
        // Looked at after the sockets are taken over, because the closing message may share a
        // datagram with the last of them.
        if (reply.done)
            return sockets;
    }
    return std::nullopt;
}

} // namespace

// Stops at the first closing or error message. Sockets read before a failure stay in the reply, so
// `failed` has to be tested before they are used.
Reply parse(std::span<const std::byte> datagram)
{
    Reply reply;
    std::size_t offset = 0;
    // `offset` never exceeds the size, so the unsigned subtraction cannot wrap. A remainder too
    // short for a header is ignored.
    while (datagram.size() - offset >= sizeof(nlmsghdr)) {
        // Copied out: a datagram's bytes carry no alignment.
        nlmsghdr header {};
        std::memcpy(&header, datagram.data() + offset, sizeof header);
        // A length below the header's own size could keep the loop from advancing, and one beyond
        // the remaining bytes would lead to reads past the datagram. A message cut by the receive
        // buffer is caught here too.
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > datagram.size() - offset) {
            reply.failed = true;
            return reply;
        }
        if (header.nlmsg_type == NLMSG_DONE) {
            reply.done = true;
            return reply;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            reply.failed = true;
            return reply;
        }
        if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            // The length check above guarantees at least a header, so this difference cannot wrap.
            if (header.nlmsg_len - sizeof header < sizeof(inet_diag_msg)) {
                reply.failed = true;
                return reply;
            }
            inet_diag_msg message {};
            std::memcpy(&message, datagram.data() + offset + sizeof header, sizeof message);
            std::array<std::uint8_t, sizeof message.id.idiag_src> address {};
            std::memcpy(address.data(), message.id.idiag_src, address.size());
            // The address field has room for 16 bytes in both families; IPv4 fills only the first
            // four, and socketName accepts exactly that size.
            const std::size_t addressSize = message.idiag_family == AF_INET ? 4 : address.size();
            auto name = OBXTcpTable::socketName(
                message.idiag_family, std::span(address).first(addressSize), ntohs(message.id.idiag_sport));
            // A socket that is in another state, has no inode or belongs to a family socketName
            // does not know is left out without failing the reply.
            if (message.idiag_state == listenState && message.idiag_inode != 0 && name)
                reply.sockets.push_back({ message.idiag_inode, std::move(*name) });
        }
        // Messages start at multiples of four bytes: one of 70 bytes is followed by the next at
        // 72. The last may lack its padding, so the step is capped at what remains; otherwise
        // `offset` would pass the end and the loop's subtraction would wrap.
        offset += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), datagram.size() - offset);
    }
    // With neither flag set, the dump goes on in another datagram.
    return reply;
}

// The function's try block covers the whole body, so that running out of memory while collecting
// gives no value instead of ending the program.
std::optional<std::vector<OBXTcpTable::ListeningSocket>> listeningTcpSockets() noexcept
try {
    const UniqueFd socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    // Without the time-out a missing answer would block the caller in recvfrom, so failing to set
    // it counts as a failure.
    if (!socket || setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &replyTimeout, sizeof replyTimeout) != 0)
        return std::nullopt;
    auto sockets = dump(socket.get(), AF_INET, 1);
    // Both dumps use the same socket in turn: IPv6 is asked for only once the IPv4 dump has been
    // read to its end. If either fails, `ipv6` is empty and the one test below covers both.
    auto ipv6 = sockets ? dump(socket.get(), AF_INET6, 2) : std::nullopt;
    if (!ipv6)
        return std::nullopt;
    sockets->insert(sockets->end(), std::make_move_iterator(ipv6->begin()), std::make_move_iterator(ipv6->end()));
    return sockets;
} catch (...) {
    return std::nullopt;
}

} // namespace OBXSocketDiagnostics
