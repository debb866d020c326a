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
    for (; index + 4 <= significant; index += 4) {
        const std::int8_t values[4] = { alphabetValues[static_cast<std::uint8_t>(text[index])],
            alphabetValues[static_cast<std::uint8_t>(text[index + 1])],
            alphabetValues[static_cast<std::uint8_t>(text[index + 2])],
            alphabetValues[static_cast<std::uint8_t>(text[index + 3])] };
        if ((values[0] | values[1] | values[2] | values[3]) < 0)
            return false;
        const auto group = static_cast<std::uint32_t>(values[0]) << 18 | static_cast<std::uint32_t>(values[1]) << 12
            | static_cast<std::uint32_t>(values[2]) << 6 | static_cast<std::uint32_t>(values[3]);
        output[written++] = static_cast<std::uint8_t>(group >> 16);
        output[written++] = static_cast<std::uint8_t>(group >> 8);
        output[written++] = static_cast<std::uint8_t>(group);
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
