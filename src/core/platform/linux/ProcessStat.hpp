// The reader of "/proc/<pid>/stat" lines behind the Linux process lister.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pieces of "/proc/<pid>/stat" the process lister needs, and the lister's way of printing them.
namespace OBXProcessStat {

struct Fields {
    std::int64_t parentPID = 0;
    // The kernel's command name, raw bytes, at most 15 of them.
    std::string_view command;
    // Clock ticks from boot to the start of the process.
    std::uint64_t startTicks = 0;
};

// The command name runs from the first "(" to the last ")", since the name itself may hold
// parentheses, blanks and line feeds. No value for a truncated or malformed line.
std::optional<Fields> parse(std::string_view stat) noexcept;

// Whole seconds as [[dd-]hh:]mm:ss.
std::string elapsedText(std::uint64_t seconds);

// The command name as the tool prints it in a UTF-8 locale: each byte of an invalid sequence and
// each character that is not printable (controls, separators of lines and paragraphs, unassigned
// code points) becomes "?".
std::string printableCommand(std::string_view command);

} // namespace OBXProcessStat
