// UTF-8 validation and lossy decoding, scanning ASCII runs eight bytes at a time.
#include "core/support/Utf8.hpp"

#include "core/support/ByteWords.hpp"

#include <cstdint>

namespace OBXUtf8 {
namespace {

// Length of the valid sequence starting at `index`, or of the maximal invalid prefix
// (negated) that one replacement character stands for.
long sequenceAt(std::string_view bytes, std::size_t index) noexcept
{
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byteAt(index);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Bounds for the second byte only, tightened below for four lead bytes. E0 and F0 would
    // otherwise allow overlong forms, ED the surrogates, and F4 values above U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1, which could only start overlong forms, and F5
        // upwards.
        return -1;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        if (index + offset >= bytes.size())
            return -static_cast<long>(offset);
        const std::uint8_t next = byteAt(index + offset);
        const std::uint8_t min = offset == 1 ? low : 0x80;
        const std::uint8_t max = offset == 1 ? high : 0xBF;
        // For E2 82 41 the third byte fails at offset 2, giving -2: one replacement covers E2 82,
        // and 41 is read afresh as "A".
        if (next < min || next > max)
            return -static_cast<long>(offset);
    }
    return static_cast<long>(length);
}

// The end of the run of ASCII bytes from `index`: logs and JSON are mostly ASCII, and eight
// bytes at a time are tested at once.
std::size_t asciiRunEnd(std::string_view bytes, std::size_t index) noexcept
{
    while (
        index + sizeof(std::uint64_t) <= bytes.size() && (OBXByteWords::at(bytes, index) & OBXByteWords::highBits) == 0)
        index += sizeof(std::uint64_t);
    // Finishes a tail shorter than eight bytes, or finds the exact end inside a mixed word.
    while (index < bytes.size() && static_cast<std::uint8_t>(bytes[index]) < 0x80)
        ++index;
    return index;
}

} // namespace

bool isValid(std::string_view bytes) noexcept
{
    for (std::size_t index = asciiRunEnd(bytes, 0); index < bytes.size(); index = asciiRunEnd(bytes, index)) {
        const long length = sequenceAt(bytes, index);
        if (length < 0)
            return false;
        index += static_cast<std::size_t>(length);
    }
    return true;
}

bool isAscii(std::string_view bytes) noexcept
{
    return asciiRunEnd(bytes, 0) == bytes.size();
}

std::string decodeLossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size();) {
        const std::size_t asciiEnd = asciiRunEnd(bytes, index);
        text.append(bytes.substr(index, asciiEnd - index));
        index = asciiEnd;
        if (index == bytes.size())
            break;
        const long length = sequenceAt(bytes, index);
        if (length > 0) {
            text.append(bytes.substr(index, static_cast<std::size_t>(length)));
            index += static_cast<std::size_t>(length);
        } else {
            text += "\xEF\xBF\xBD";
            // At least one byte is skipped, so the loop makes progress on any input.
            index += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

} // namespace OBXUtf8
