// Locale-independent ASCII digit tests for the notations the collector parses.
#pragma once

// Character classes of the ASCII notations the collector reads (URLs, UUIDs, version numbers,
// property lists), which must not follow the locale as <cctype> does.
namespace OBXAscii {

constexpr bool isDigit(char character) noexcept
{
    return character >= '0' && character <= '9';
}

constexpr bool isHexDigit(char character) noexcept
{
    return isDigit(character) || (character >= 'a' && character <= 'f') || (character >= 'A' && character <= 'F');
}

} // namespace OBXAscii
