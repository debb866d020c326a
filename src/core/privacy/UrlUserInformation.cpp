// The hand-written matcher for user information in URLs, equal to its credential rule's pattern.
#include "core/privacy/UrlUserInformation.hpp"

#include <optional>

namespace OBXPrivacy {
namespace {

constexpr std::size_t maximumSchemeTail = 30;
constexpr std::size_t maximumUserInformation = 512;
// Bytes that are not UTF-8 match no character class of the pattern.
constexpr char32_t notACharacter = 0xFFFF'FFFF;

struct Character {
    char32_t point = notACharacter;
    std::size_t length = 1;
};

inline Character characterAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return { lead, 1 };
    const std::size_t length = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return {};
    char32_t point = lead & (0x3Fu >> (length - 1));
    for (std::size_t next = at + 1; next < at + length; ++next) {
        const auto byte = static_cast<unsigned char>(text[next]);
        if ((byte & 0xC0) != 0x80)
            return {};
        point = (point << 6) | (byte & 0x3Fu);
    }
    return { point, length };
}

std::size_t previousCharacterStart(std::string_view text, std::size_t at)
{
    std::size_t previous = at - 1;
    while (previous > 0 && at - previous < 4 && (static_cast<unsigned char>(text[previous]) & 0xC0) == 0x80)
        --previous;
    return previous;
}

// Case-insensitive "[a-z]" also takes the long s and the Kelvin sign, which fold to "s" and "k".
bool isSchemeLetter(char32_t c)
{
    return (c < 0x80 && (c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == 0x17F || c == 0x212A;
}

bool isSchemeCharacter(char32_t c)
{
    return isSchemeLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
}

bool isWordByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The engine's "\b" compares the bytes on either side.
bool isWordBoundary(std::string_view text, std::size_t at)
{
    const bool wordBefore = at > 0 && isWordByte(text[at - 1]);
    const bool wordAfter = at < text.size() && isWordByte(text[at]);
    return wordBefore != wordAfter;
}

// "\t-\r", U+0085, the separators (\p{Z}) and the characters that end an authority or a string.
bool endsUserInformation(char32_t c)
{
    switch (c) {
    case '/':
    case '\\':
    case '?':
    case '#':
    case '"':
    case '\'':
    case '<':
    case '>':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case notACharacter:
        return true;
    default:
        return (c >= '\t' && c <= '\r') || (c >= 0x2000 && c <= 0x200A);
    }
}

// Where "//", "\/\/", "/\/" or "\//" after a colon ends.
std::optional<std::size_t> afterSlashes(std::string_view text, std::size_t at)
{
    for (int slash = 0; slash < 2; ++slash) {
        if (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == '/')
            at += 2;
        else if (at < text.size() && text[at] == '/')
            at += 1;
        else
            return std::nullopt;
    }
    return at;
}

// The leftmost start of a scheme that ends at `colon`: a letter at a word boundary followed by
// at most thirty scheme characters, none before `from`.
std::optional<std::size_t> schemeStart(std::string_view text, std::size_t from, std::size_t colon)
{
    std::optional<std::size_t> start;
    std::size_t at = colon;
    for (std::size_t count = 0; count <= maximumSchemeTail && at > from; ++count) {
        const std::size_t previous = previousCharacterStart(text, at);
        const Character character = characterAt(text, previous);
        if (previous < from || character.length != at - previous || !isSchemeCharacter(character.point))
            break;
        at = previous;
        if (isSchemeLetter(character.point) && isWordBoundary(text, at))
            start = at;
    }
    return start;
}

// The last "@" with at most 512 characters before it, none of them ending the user information.
std::optional<std::size_t> lastAtSign(std::string_view text, std::size_t at)
{
    std::optional<std::size_t> found;
    for (std::size_t count = 0; count <= maximumUserInformation && at < text.size(); ++count) {
        const Character character = characterAt(text, at);
        if (endsUserInformation(character.point))
            break;
        if (character.point == '@')
            found = at;
        at += character.length;
    }
    return found;
}

} // namespace

bool findUrlUserInformation(std::string_view text, std::size_t from, std::span<std::string_view> groups) noexcept
{
    // A later colon's scheme starts after an earlier colon, so the first colon that gives a
    // match gives the leftmost one. Each user information ends before the next colon's slashes,
    // so no byte is read twice for it.
    for (std::size_t colon = text.find(':', from); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        const auto value = afterSlashes(text, colon + 1);
        if (!value)
            continue;
        const auto start = schemeStart(text, from, colon);
        if (!start)
            continue;
        const auto atSign = lastAtSign(text, *value);
        if (!atSign)
            continue;
        groups[0] = text.substr(*start, *atSign + 1 - *start);
        if (groups.size() > 1)
            groups[1] = text.substr(*start, *value - *start);
        return true;
    }
    return false;
}

} // namespace OBXPrivacy
