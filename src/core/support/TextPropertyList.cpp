// The parser of old text-form property lists, keeping only the wanted top-level strings.
#include "core/support/TextPropertyList.hpp"

#include "core/support/AsciiCharacters.hpp"
#include "core/support/Utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace OBXTextPropertyList {
namespace {

// The value of one hexadecimal digit. The caller checks the digit first: anything outside 0-9 and
// a-f is computed as if it were A-F.
int hexValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return character - 'A' + 10;
}

// The characters an unquoted string may hold.
bool isUnquoted(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9')
        || std::string_view("_$+/:.-").find(character) != std::string_view::npos;
}

// Appends the code point as one to four bytes of UTF-8. U+00E9 takes the second branch: 0xC0 | 3
// gives 0xC3 and 0x80 | 0x29 gives 0xA9. Surrogates are not checked here, so quoted() must pair or
// replace them first.
void appendCodePoint(std::string& text, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | codePoint >> 12);
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | codePoint >> 18);
        text += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Stands in for each half of a surrogate pair that has no partner.
constexpr std::uint32_t replacementCharacter = 0xFFFD;

// A recursive descent parser in which all methods advance the shared `position_`. A false or
// absent result ends the whole parse: nothing steps back to try another reading, and strings
// collected before the error are dropped.
class Parser {
public:
    Parser(std::string_view text, std::span<const std::string_view> wanted)
        : text_(text)
        , wanted_(wanted)
    { }

    std::optional<std::map<std::string, std::string>> topLevel()
    {
        if (text_.starts_with("\xEF\xBB\xBF"))
            position_ = 3;
        // The text must be one dictionary with nothing but blanks and comments around it. The top
        // level counts as depth 1.
        if (!skipBlanks() || !at('{') || !dictionary(1, &strings_) || !skipBlanks() || position_ != text_.size())
            return std::nullopt;
        // Moves the result out, so a parser serves for one call.
        return std::move(strings_);
    }

private:
    // False at the end of the text, so callers need no bounds check of their own.
    bool at(char character) const { return position_ < text_.size() && text_[position_] == character; }

    // Skips white space and comments; false at a comment that never ends.
    bool skipBlanks()
    {
        while (position_ < text_.size()) {
            const char character = text_[position_];
            if (character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f'
                || character == '\v') {
                ++position_;
            } else if (text_.substr(position_).starts_with("//")) {
                const std::size_t end = text_.find('\n', position_);
                // A line comment may end with the text instead of a line feed.
                position_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(position_).starts_with("/*")) {
                const std::size_t end = text_.find("*/", position_ + 2);
                if (end == std::string_view::npos)
                    return false;
                position_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Any value at the current position. A string goes to `string` when it is given.
    bool value(int depth, std::string* string)
    {
        if (at('{'))
            return dictionary(depth + 1, nullptr);
        if (at('('))
            return array(depth + 1);
        if (at('<'))
            return data();
        // Whatever opens no container or data must be a string; string() refuses an empty token,
        // such as a missing value before ";".
        auto text = this->string();
        if (!text)
            return false;
        if (string)
            *string = std::move(*text);
        return true;
    }

    // At "{"; `strings` collects the wanted string values of the top level only.
    bool dictionary(int depth, std::map<std::string, std::string>* strings)
    {
        // Dictionaries and arrays share this depth count, which bounds the recursion and so the
        // stack a deeply nested text can use.
        if (depth > maximumNesting)
            return false;
        ++position_;
        for (;;) {
            if (!skipBlanks())
                return false;
            if (at('}')) {
                ++position_;
                return true;
            }
            const auto key = string();
            if (!key || !skipBlanks() || !at('='))
                return false;
            ++position_;
            if (!skipBlanks())
                return false;
            // The first string value under a wanted key wins. A value of another kind stores
            // nothing, so in "{ a = (); a = x; a = y; }" the key a gets x.
            const bool kept = strings && std::find(wanted_.begin(), wanted_.end(), *key) != wanted_.end()
                && !strings->contains(*key);
            std::string text;
            // Must be decided before value() moves past the opening character.
            const bool isString = !at('{') && !at('(') && !at('<');
            if (!value(depth, kept && isString ? &text : nullptr))
                return false;
            // Bytes copied straight from the text may not be valid UTF-8, so the value is decoded
            // before it is stored. Keys are compared undecoded.
            if (kept && isString)
                strings->emplace(*key, OBXUtf8::decodeLossy(text));
            // Every entry needs its semicolon, the last one too.
            if (!skipBlanks() || !at(';'))
                return false;
            ++position_;
        }
    }

    // At "(": values separated by commas, a trailing comma allowed.
    bool array(int depth)
    {
        if (depth > maximumNesting)
            return false;
        ++position_;
        for (;;) {
            if (!skipBlanks())
                return false;
            if (at(')')) {
                ++position_;
                return true;
            }
            // "(a, b,)" and "()" pass; "(,)" fails here because a value must come before each
            // comma, and "(a b)" fails below for want of one.
            if (!value(depth, nullptr) || !skipBlanks())
                return false;
            if (at(',')) {
                ++position_;
            } else if (!at(')')) {
                return false;
            }
        }
    }

    // At "<": pairs of hexadecimal digits, blanks between them allowed.
    bool data()
    {
        ++position_;
        std::size_t digits = 0;
        for (; position_ < text_.size(); ++position_) {
            const char character = text_[position_];
            if (character == '>') {
                ++position_;
                // The bytes themselves are dropped; only the form is checked. "<0f a1>" has four
                // digits and passes, "<0f a>" has three and fails.
                return digits % 2 == 0;
            }
            if (OBXAscii::isHexDigit(character))
                ++digits;
            else if (character != ' ' && character != '\t' && character != '\n' && character != '\r')
                return false;
        }
        return false;
    }

    // A key or a string value. Callers skip blanks first, so "//" at its start is a comment, while
    // within an unquoted string the slashes belong to it, as in a//b. Only a quoted string may be
    // empty.
    std::optional<std::string> string()
    {
        if (at('"') || at('\''))
            return quoted(text_[position_]);
        const std::size_t start = position_;
        while (position_ < text_.size() && isUnquoted(text_[position_]))
            ++position_;
        if (position_ == start)
            return std::nullopt;
        return std::string(text_.substr(start, position_ - start));
    }

    // Reads up to the same quote character that opened the string, so the other kind may stand
    // inside unescaped. Absent when the closing quote is missing.
    std::optional<std::string> quoted(char quote)
    {
        ++position_;
        std::string text;
        // The first half of a surrogate pair written as two escapes; 0 when none is waiting.
        std::uint32_t highSurrogate = 0;
        // Must run before anything but a matching second half is appended, or the replacement
        // character would land out of order.
        const auto flushSurrogate = [&] {
            if (highSurrogate != 0)
                appendCodePoint(text, replacementCharacter);
            highSurrogate = 0;
        };
        while (position_ < text_.size()) {
            const char character = text_[position_++];
            if (character == quote) {
                flushSurrogate();
                return text;
            }
            // A backslash that ends the text escapes nothing; it is taken as it is, and the string
            // then fails as unclosed.
            if (character != '\\' || position_ >= text_.size()) {
                flushSurrogate();
                text += character;
                continue;
            }
            const char escaped = text_[position_++];
            if (escaped == 'U' || escaped == 'u') {
                std::uint32_t unit = 0;
                // Takes up to four digits and stops early at any other character, so \U41 followed
                // by a space gives "A" and keeps the space.
                for (int count = 0; count < 4 && position_ < text_.size() && OBXAscii::isHexDigit(text_[position_]);
                     ++count)
                    unit = unit << 4 | static_cast<std::uint32_t>(hexValue(text_[position_++]));
                const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
                if (low && highSurrogate != 0) {
                    // Joins the halves: \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200, which
                    // is U+1F600.
                    appendCodePoint(text, 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
                    highSurrogate = 0;
                    continue;
                }
                // A first half still waiting here has no partner. After two first halves in a row,
                // the earlier is replaced and the later one waits.
                flushSurrogate();
                if (unit >= 0xD800 && unit <= 0xDBFF)
                    highSurrogate = unit;
                else
                    appendCodePoint(text, low ? replacementCharacter : unit);
                continue;
            }
            flushSurrogate();
            if (escaped >= '0' && escaped <= '7') {
                // One to three octal digits: \351 is 3 * 64 + 5 * 8 + 1 = 233, which is U+00E9.
                // Three digits can reach 511, so only the low eight bits are kept.
                std::uint32_t byte = static_cast<std::uint32_t>(escaped - '0');
                for (int count = 1;
                     count < 3 && position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '7';
                     ++count)
                    byte = byte << 3 | static_cast<std::uint32_t>(text_[position_++] - '0');
                // Octal escapes name single characters; those above ASCII are taken as Latin-1.
                appendCodePoint(text, byte & 0xFF);
                continue;
            }
            switch (escaped) {
            case 'a':
                text += '\a';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'v':
                text += '\v';
                break;
            default:
                // Any other escaped character stands for itself, which covers quotes and the
                // backslash.
                text += escaped;
                break;
            }
        }
        return std::nullopt;
    }

    // This and `wanted_` are views, so the caller's text and keys must outlive the parser.
    std::string_view text_;
    std::span<const std::string_view> wanted_;
    // The next character to read; never beyond the end of the text.
    std::size_t position_ = 0;
    std::map<std::string, std::string> strings_;
};

} // namespace

std::optional<std::map<std::string, std::string>> read(std::string_view bytes, std::span<const std::string_view> keys)
{
    return Parser(bytes, keys).topLevel();
}

} // namespace OBXTextPropertyList
