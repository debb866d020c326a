// Escaping of package text for the HTML report and its SVG timeline.
#include "inspect/HtmlText.hpp"

#include "core/support/Utf8.hpp"
#include "inspect/ReorderingCharacters.hpp"

namespace OBXHtmlText {

// Walks the text one character at a time and builds the escaped copy in a new string. The UTF-8
// repair comes first, because the length read from a lead byte is only right for valid text.
// Reordering characters are tested as whole sequences before the switch, which looks at the first
// byte alone.
std::string escape(std::string_view raw)
{
    const std::string repaired = OBXUtf8::isValid(raw) ? std::string(raw) : OBXUtf8::decodeLossy(raw);
    std::string out;
    out.reserve(repaired.size() + repaired.size() / 8);
    for (std::size_t index = 0; index < repaired.size();) {
        const char c = repaired[index];
        const std::size_t length = OBXReorderingCharacters::length(static_cast<unsigned char>(c));
        const std::string_view character = std::string_view(repaired).substr(index, length);
        index += length;
        if (OBXReorderingCharacters::reorders(character)) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Without the cast, the lead byte of a multi-byte character could be negative where
            // char is signed and pass for a control character.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
                out += "\xEF\xBF\xBD";
            else
                out += character;
        }
    }
    return out;
}

} // namespace OBXHtmlText
