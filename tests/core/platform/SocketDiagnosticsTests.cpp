// Tests of parsing the kernel's sock_diag replies into listening sockets, hostile datagrams included.
#include "core/platform/linux/SocketDiagnostics.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Socket = OBXTcpTable::ListeningSocket;
using Datagram = std::vector<std::byte>;

// The kernel's number for a listening TCP socket, which the text table writes in hex as 0A.
constexpr std::uint8_t listening = 10;

inet_diag_msg socketMessage(
    std::uint8_t family, const char* host, std::uint16_t port, std::uint32_t inode, std::uint8_t state = listening)
{
    // Zeroing the whole structure leaves the unset fields defined, and also the twelve address
    // bytes that an IPv4 address does not fill.
    inet_diag_msg message {};
    message.idiag_family = family;
    message.idiag_state = state;
    message.idiag_inode = inode;
    // The kernel reports the port in network byte order, so the parser has to swap it back on a
    // little-endian machine.
    message.id.idiag_sport = htons(port);
    // Any family other than AF_INET6 gets its host read as IPv4. The AF_UNIX message therefore
    // carries a proper address, port and inode, and only its family can exclude it.
    inet_pton(family == AF_INET6 ? AF_INET6 : AF_INET, host, message.id.idiag_src);
    return message;
}

// One netlink message of `type`, padded to its alignment; `length` replaces the header's own.
void append(Datagram& datagram, std::uint16_t type, const void* payload, std::size_t size, std::uint32_t length = 0)
{
    nlmsghdr header {};
    // The length counts the 16-byte header and the payload but not the padding. Zero means "work
    // it out", so a false length of zero cannot be made here.
    header.nlmsg_len = length ? length : static_cast<std::uint32_t>(sizeof header + size);
    header.nlmsg_type = type;
    const auto* headerBytes = reinterpret_cast<const std::byte*>(&header);
    datagram.insert(datagram.end(), headerBytes, headerBytes + sizeof header);
    const auto* payloadBytes = static_cast<const std::byte*>(payload);
    datagram.insert(datagram.end(), payloadBytes, payloadBytes + size);
    // Padding keeps the next header on a 4-byte boundary, where a reader stepping by aligned
    // lengths looks for it. A 5-byte payload makes a 21-byte message, which takes up 24 bytes.
    datagram.resize(NLMSG_ALIGN(datagram.size()));
}

void appendSocket(Datagram& datagram, const inet_diag_msg& message)
{
    append(datagram, SOCK_DIAG_BY_FAMILY, &message, sizeof message);
}

void appendDone(Datagram& datagram)
{
    const int status = 0;
    append(datagram, NLMSG_DONE, &status, sizeof status);
}

TEST(SocketDiagnostics, NamesListeningSocketsAsTheTablesDo)
{
    Datagram datagram;
    appendSocket(datagram, socketMessage(AF_INET, "127.0.0.1", 8080, 111));
    appendSocket(datagram, socketMessage(AF_INET, "0.0.0.0", 2024, 222));
    appendSocket(datagram, socketMessage(AF_INET6, "::1", 8080, 444));
    appendSocket(datagram, socketMessage(AF_INET6, "::", 22, 555));
    appendSocket(datagram, socketMessage(AF_INET6, "::ffff:127.0.0.1", 65535, 666));
    // Not listening, without an inode, of another family: left out.
    appendSocket(datagram, socketMessage(AF_INET, "127.0.0.1", 8081, 333, 1));
    appendSocket(datagram, socketMessage(AF_INET, "127.0.0.1", 8082, 0));
    appendSocket(datagram, socketMessage(AF_UNIX, "127.0.0.1", 8083, 777));
    const int nothing = 0;
    append(datagram, NLMSG_NOOP, &nothing, sizeof nothing);
    appendDone(datagram);
    // This socket follows the end message and is missing from the expected list, so parsing has to
    // stop at the end message and not at the end of the bytes.
    appendSocket(datagram, socketMessage(AF_INET, "127.0.0.1", 9999, 888));

    const auto reply = OBXSocketDiagnostics::parse(datagram);
    // The spelling matches the table tests: both wildcard addresses become "*", other IPv6
    // addresses get brackets, and a mapped IPv4 address stays in its IPv6 form.
    const std::vector<Socket> expected = { { 111, "127.0.0.1:8080" }, { 222, "*:2024" }, { 444, "[::1]:8080" },
        { 555, "*:22" }, { 666, "[::ffff:127.0.0.1]:65535" } };
    EXPECT_EQ(reply.sockets, expected);
    EXPECT_TRUE(reply.done);
    EXPECT_FALSE(reply.failed);

    // A dump goes on in the next datagram until its last message.
    Datagram part;
    // Without an end message the sockets are still returned, but done stays false, which tells the
    // caller to read on.
    appendSocket(part, socketMessage(AF_INET, "127.0.0.1", 80, 5));
    EXPECT_EQ(OBXSocketDiagnostics::parse(part).sockets, (std::vector<Socket> { { 5, "127.0.0.1:80" } }));
    EXPECT_FALSE(OBXSocketDiagnostics::parse(part).done);
}

TEST(SocketDiagnostics, AMessageThatDoesNotParseFailsTheDump)
{
    const auto message = socketMessage(AF_INET, "127.0.0.1", 8080, 111);
    const int refused = -EPERM;
    struct Case {
        const char* name;
        Datagram datagram;
    };
    std::vector<Case> malformed;
    const auto add
        = [&](const char* name, std::uint16_t type, const void* payload, std::size_t size, std::uint32_t length = 0) {
              // Each datagram holds a good socket, the bad message and then an end message.
              // Expecting done to be false shows that the parser stops at the bad message and does
              // not skip ahead to the end.
              Datagram datagram;
              appendSocket(datagram, message);
              append(datagram, type, payload, size, length);
              appendDone(datagram);
              malformed.push_back({ name, std::move(datagram) });
          };
    add("an error", NLMSG_ERROR, &refused, sizeof refused);
    add("a socket message too short for its body", SOCK_DIAG_BY_FAMILY, &message, sizeof message - 1);
    // One false length reaches far beyond the buffer; the next, 4, is less than the 16 bytes of a
    // header, so it cannot be used as a step to the following message.
    add("a length past the datagram", SOCK_DIAG_BY_FAMILY, &message, sizeof message, 1'000'000);
    add("a length shorter than the header", SOCK_DIAG_BY_FAMILY, &message, sizeof message, 4);
    for (const auto& [name, datagram] : malformed) {
        const auto reply = OBXSocketDiagnostics::parse(datagram);
        EXPECT_TRUE(reply.failed) << name;
        EXPECT_FALSE(reply.done) << name;
    }

    // Too short for a header, or nothing at all: no message, and no failure either.
    for (const std::size_t size : { 0, 1, 15 }) {
        // Fifteen bytes is one short of a header, so no length is read from the 0xff bytes.
        const Datagram bytes(size, std::byte { 0xff });
        const auto reply = OBXSocketDiagnostics::parse(bytes);
        EXPECT_TRUE(reply.sockets.empty() && !reply.done && !reply.failed) << size;
    }
}

} // namespace
