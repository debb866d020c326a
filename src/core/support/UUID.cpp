// Random version 4 UUIDs and their canonical upper-case text, both ways.
#include "core/support/UUID.hpp"

#include "core/support/RandomBytes.hpp"

OBXUUID OBXUUID::random()
{
    std::array<std::uint8_t, 16> bytes {};
    OBXRandomBytes::fill(bytes);
    // The high half of byte 6 holds the version: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become the variant 10, so its first digit is 8, 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return OBXUUID(bytes);
}

std::string OBXUUID::text() const
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes_[i] >> 4];
        text += hex[bytes_[i] & 0x0F];
    }
    return text;
}

std::optional<OBXUUID> OBXUUID::parse(std::string_view text)
{
    // 32 digits and 4 hyphens; this exact length keeps every unchecked read below in range.
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes {};
    std::size_t position = 0;
    const auto digit = [&]() -> int {
        const char character = text[position++];
        if (character >= '0' && character <= '9')
            return character - '0';
        if (character >= 'A' && character <= 'F')
            return character - 'A' + 10;
        // Lower-case digits land here too, so accepted text is exactly what text() writes.
        return -1;
    };
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // The position advances past a hyphen only at a group boundary, as the index tests come
        // first.
        if ((index == 4 || index == 6 || index == 8 || index == 10) && text[position++] != '-')
            return std::nullopt;
        // Two statements fix the reading order: "A7" gives 10 and 7, joined as 0xA7.
        const int high = digit();
        const int low = digit();
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[index] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return OBXUUID(bytes);
}
