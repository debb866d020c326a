// Byte tests over 64-bit words that speed up the scans of the JSON writer, UTF-8 checks and text lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Tests on the eight bytes of a 64-bit word at once, for scans of long texts in which the bytes
// sought are rare.
namespace OBXByteWords {

inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t highBits = 0x8080808080808080u;

// The eight bytes of `text` from `index`, which is at most its size less eight.
inline std::uint64_t at(std::string_view text, std::size_t index) noexcept
{
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + index, sizeof word);
    return word;
}

// Nonzero when some byte of `word` is `byte`.
constexpr std::uint64_t holds(std::uint64_t word, unsigned char byte) noexcept
{
    const std::uint64_t difference = word ^ (ones * byte);
    return (difference - ones) & ~difference & highBits;
}

// Nonzero when some byte of `word` is below `bound`, which is at most 0x80.
constexpr std::uint64_t holdsBelow(std::uint64_t word, unsigned char bound) noexcept
{
    return (word - ones * bound) & ~word & highBits;
}

} // namespace OBXByteWords
