// Tests of reading the kernel's TCP table into listening sockets, named as the socket tool names them.
#include "core/platform/linux/TcpTable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using Socket = OBXTcpTable::ListeningSocket;

constexpr std::string_view header
    = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n";

// The local address, state and inode go into the second, fourth and tenth columns, counted by
// blanks, and the other columns stay fixed.
std::string row(std::string_view local, std::string_view state, std::string_view inode)
{
    return "   0: " + std::string(local) + " 00000000:0000 " + std::string(state)
        + " 00000000:00000000 00:00000000 00000000  1000        0 " + std::string(inode)
        + " 1 0000000000000000 100 0 0 10 0\n";
}

TEST(TcpTableTest, NamesListeningSocketsAsTheSocketToolDoes)
{
    const std::string table = std::string(header) + row("0100007F:1F90", "0A", "111")
        + row("00000000:07E8", "0A", "222") + row("0100007F:1F91", "01", "333")
        + row("00000000000000000000000001000000:1F90", "0A", "444")
        + row("00000000000000000000000000000000:0016", "0A", "555")
        + row("0000000000000000FFFF00000100007F:FFFF", "0A", "666");
    const std::vector<Socket> expected = { { 111, "127.0.0.1:8080" }, { 222, "*:2024" }, { 444, "[::1]:8080" },
        { 555, "*:22" }, { 666, "[::ffff:127.0.0.1]:65535" } };
    EXPECT_EQ(OBXTcpTable::listening(table), expected);
}

TEST(TcpTableTest, SkipsRowsThatDoNotParse)
{
    // Each bad row breaks one thing: inode, hex digit, port length, missing port, address length
    // or missing columns. The good row comes last, so its socket appears only if the bad ones are
    // passed over without ending the read.
    const std::string table = std::string(header) + row("0100007F:1F90", "0A", "0") + row("0100007F:1F90", "0A", "x1")
        + row("0100007G:1F90", "0A", "1") + row("0100007F:11F90", "0A", "2") + row("0100007F", "0A", "3")
        + row("100007F:1F90", "0A", "4") + "   0: 0100007F:1F90 00000000:0000 0A\n" + "\n\n"
        + row("0100007F:0050", "0A", "5");
    EXPECT_EQ(OBXTcpTable::listening(table), (std::vector<Socket> { { 5, "127.0.0.1:80" } }));
    EXPECT_TRUE(OBXTcpTable::listening("").empty());
    EXPECT_TRUE(OBXTcpTable::listening(std::string(100'000, ' ')).empty());
}

TEST(TcpTableTest, ReadsOnlySocketLinks)
{
    // The whole link has to match, so a missing bracket, a stray letter or a path that merely
    // contains the pattern gives no inode.
    EXPECT_EQ(OBXTcpTable::socketInode("socket:[12345]"), 12345u);
    for (const std::string_view link :
        { "socket:[]", "socket:[12a]", "socket:[12345", "pipe:[12345]", "/tmp/socket:[1]", "anon_inode:[eventfd]" })
        EXPECT_FALSE(OBXTcpTable::socketInode(link)) << link;
}

} // namespace
