// The strict Base64 decoder, by tables that take a group of four characters at a time.
#include "core/privacy/Base64.hpp"

#include <array>

namespace OBXBase64 {
namespace {

constexpr std::int8_t invalid = -1;

constexpr std::array<std::int8_t, 256> makeAlphabet()
{
    std::array<std::int8_t, 256> values {};
    values.fill(invalid);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t index = 0; index < alphabet.size(); ++index)
        values[static_cast<std::uint8_t>(alphabet[index])] = static_cast<std::int8_t>(index);
    return values;
}

constexpr std::array<std::int8_t, 256> alphabetValues = makeAlphabet();

// A group of four characters gives 24 bits; this bit marks a character outside the alphabet.
constexpr std::uint32_t invalidGroup = 1u << 24;

// The value of each character already shifted to its place in a group, so that a whole group is
// four loads and three ORs.
constexpr std::array<std::uint32_t, 256> shiftedValues(unsigned shift)
{
    std::array<std::uint32_t, 256> values {};
    for (std::size_t index = 0; index < values.size(); ++index)
        values[index] = alphabetValues[index] == invalid ? invalidGroup
                                                         : static_cast<std::uint32_t>(alphabetValues[index]) << shift;
    return values;
}

constexpr std::array<std::array<std::uint32_t, 256>, 4> groupValues
    = { shiftedValues(18), shiftedValues(12), shiftedValues(6), shiftedValues(0) };

std::size_t paddingLength(std::string_view text) noexcept
{
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    return padding;
}

} // namespace

std::optional<std::size_t> decodedSize(std::string_view text) noexcept
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    return text.size() / 4 * 3 - paddingLength(text);
}

bool decode(std::string_view text, std::span<std::uint8_t> output) noexcept
{
    const auto expected = decodedSize(text);
    if (!expected || *expected != output.size())
        return false;
    const std::size_t padding = paddingLength(text);
    const std::size_t significant = text.size() - padding;

    std::uint32_t accumulator = 0;
    std::size_t written = 0;
    std::size_t index = 0;
    // Whole groups first, four characters to three bytes at a time.
    const auto* characters = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uint8_t* bytes = output.data();
    for (; index + 4 <= significant; index += 4) {
        const std::uint32_t group = groupValues[0][characters[index]] | groupValues[1][characters[index + 1]]
            | groupValues[2][characters[index + 2]] | groupValues[3][characters[index + 3]];
        if (group & invalidGroup)
            return false;
        bytes[written++] = static_cast<std::uint8_t>(group >> 16);
        bytes[written++] = static_cast<std::uint8_t>(group >> 8);
        bytes[written++] = static_cast<std::uint8_t>(group);
    }
    for (; index < significant; ++index) {
        const std::int8_t value = alphabetValues[static_cast<std::uint8_t>(text[index])];
        if (value == invalid)
            return false;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        if (index % 4 == 3) {
            output[written++] = static_cast<std::uint8_t>(accumulator >> 16);
            output[written++] = static_cast<std::uint8_t>(accumulator >> 8);
            output[written++] = static_cast<std::uint8_t>(accumulator);
            accumulator = 0;
        }
    }
    // The last group: two characters give one byte, three give two. The unused low bits are not
    // checked, as the platform decoder does not check them either.
    if (padding == 2) {
        output[written++] = static_cast<std::uint8_t>(accumulator >> 4);
    } else if (padding == 1) {
        output[written++] = static_cast<std::uint8_t>(accumulator >> 10);
        output[written++] = static_cast<std::uint8_t>(accumulator >> 2);
    }
    return written == output.size();
}

} // namespace OBXBase64
