// Recognising the bidirectional characters that reports never show as they are.
#pragma once

#include <string_view>

// The characters that reorder the text after them on screen: the bidirectional embeddings,
// overrides and isolates (U+202A to U+202E, U+2066 to U+2069) and the direction marks (U+200E,
// U+200F, U+061C). Every report shows package text with them replaced.
namespace OBXReorderingCharacters {

// `character` is one whole UTF-8 encoded character.
constexpr bool reorders(std::string_view character)
{
    if (character.size() == 2)
        return character == "\xD8\x9C";
    if (character.size() != 3 || character[0] != '\xE2')
        return false;
    const auto second = static_cast<unsigned char>(character[1]);
    const auto third = static_cast<unsigned char>(character[2]);
    return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)))
        || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

// The length of the UTF-8 character that starts with `lead`, for valid UTF-8.
constexpr std::size_t length(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace OBXReorderingCharacters
