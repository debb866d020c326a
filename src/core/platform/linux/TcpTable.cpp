// Parsing of the kernel's TCP tables into listening sockets named as lsof names them.
#include "core/platform/linux/TcpTable.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>

namespace OBXTcpTable {
namespace {

// Compared as text, so the upper-case letter and the leading zero matter.
constexpr std::string_view listenState = "0A";
// Row fields: slot, local address, remote address, state, queues, timer, retransmits, owner,
// time-out, inode.
constexpr std::size_t localAddressField = 1;
constexpr std::size_t stateField = 3;
constexpr std::size_t inodeField = 9;

// The whole text must be digits of `base`, without a "0x" prefix. A value too large for the type
// is refused, not cut: as a 16-bit port "1F90" is 8080, while "1F900" gives none.
template <typename Number> std::optional<Number> number(std::string_view text, int base) noexcept
{
    Number value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Splits off at most `count` fields and leaves the rest of the row unread. Runs of blanks count as
// one separator, since the table pads its columns. A short row gives fewer fields, so callers
// check the size before indexing.
std::vector<std::string_view> blankSeparated(std::string_view row, std::size_t count)
{
    std::vector<std::string_view> fields;
    std::size_t index = 0;
    while (fields.size() < count) {
        index = row.find_first_not_of(' ', index);
        if (index == std::string_view::npos)
            break;
        const std::size_t end = std::min(row.find(' ', index), row.size());
        fields.push_back(row.substr(index, end - index));
        index = end;
    }
    return fields;
}

// The kernel prints an address as 32-bit words in hexadecimal, each the word's value in the
// machine's own byte order: copied back into memory, the words are the address in network order.
template <std::size_t Size> std::optional<std::array<std::uint8_t, Size>> addressBytes(std::string_view hex)
{
    // The exact length keeps every substr below within the text and gives each word its full eight
    // digits.
    if (hex.size() != Size * 2)
        return std::nullopt;
    std::array<std::uint8_t, Size> bytes {};
    for (std::size_t word = 0; word < Size / 4; ++word) {
        const auto value = number<std::uint32_t>(hex.substr(word * 8, 8), 16);
        if (!value)
            return std::nullopt;
        std::memcpy(bytes.data() + word * 4, &*value, 4);
    }
    return bytes;
}

// A local address as the table prints it: the address in hexadecimal words, a colon, the port.
std::optional<std::string> tableSocketName(std::string_view localAddress)
{
    const std::size_t colon = localAddress.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto hex = localAddress.substr(0, colon);
    const auto port = number<std::uint16_t>(localAddress.substr(colon + 1), 16);
    if (!port)
        return std::nullopt;
    // Eight digits mean IPv4. Any other length is tried as IPv6, where addressBytes refuses all
    // but 32 digits.
    if (hex.size() == 8) {
        const auto bytes = addressBytes<4>(hex);
        return bytes ? socketName(AF_INET, *bytes, *port) : std::nullopt;
    }
    const auto bytes = addressBytes<16>(hex);
    return bytes ? socketName(AF_INET6, *bytes, *port) : std::nullopt;
}

} // namespace

// Serves both the table rows here and the netlink replies, so a socket gets the same name
// whichever way it was found. `port` is in the machine's byte order.
std::optional<std::string> socketName(int family, std::span<const std::uint8_t> address, std::uint16_t port)
{
    // inet_ntop takes no length and reads 4 or 16 bytes by family alone, so the size must match
    // before the call.
    const bool fits = (family == AF_INET && address.size() == 4) || (family == AF_INET6 && address.size() == 16);
    char text[INET6_ADDRSTRLEN] = {};
    if (!fits || !inet_ntop(family, address.data(), text, sizeof text))
        return std::nullopt;
    const std::string_view host = text;
    // The wildcard address of either family becomes "*", so port 80 gives "*:80" for both. Other
    // IPv6 addresses get brackets to set their colons apart from the port's: "[::1]:631".
    const bool everyAddress = host == "0.0.0.0" || host == "::";
    const std::string shown = everyAddress ? "*"
        : family == AF_INET6               ? "[" + std::string(host) + "]"
                                           : std::string(host);
    return shown + ":" + std::to_string(port);
}

// Takes the table's whole text row by row. A row that does not parse is skipped and the others
// still count.
std::vector<ListeningSocket> listening(std::string_view table)
{
    std::vector<ListeningSocket> sockets;
    while (!table.empty()) {
        const std::size_t end = std::min(table.find('\n'), table.size());
        const auto fields = blankSeparated(table.substr(0, end), inodeField + 1);
        // The last row may lack a line feed; the cap keeps remove_prefix from going past the end.
        table.remove_prefix(std::min(end + 1, table.size()));
        // The heading row drops out here as well, as its state column holds a title. The size is
        // tested first because a short row has no state field to read.
        if (fields.size() <= inodeField || fields[stateField] != listenState)
            continue;
        const auto inode = number<std::uint64_t>(fields[inodeField], 10);
        auto name = tableSocketName(fields[localAddressField]);
        if (inode && *inode != 0 && name)
            sockets.push_back({ *inode, std::move(*name) });
    }
    return sockets;
}

// Reads the inode from the target of a descriptor link: "socket:[12345]" gives 12345, while
// "pipe:[7]" gives none.
std::optional<std::uint64_t> socketInode(std::string_view linkTarget) noexcept
{
    constexpr std::string_view prefix = "socket:[";
    if (!linkTarget.starts_with(prefix) || !linkTarget.ends_with(']'))
        return std::nullopt;
    // The prefix ends in "[" and the text in "]", so the text is longer than the prefix and the
    // length cannot wrap. "socket:[]" leaves an empty text, which number() refuses.
    return number<std::uint64_t>(linkTarget.substr(prefix.size(), linkTarget.size() - prefix.size() - 1), 10);
}

} // namespace OBXTcpTable
