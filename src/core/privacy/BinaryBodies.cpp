// Strips images, audio, files and Base64 data URIs out of saved prompt texts.
#include "core/privacy/BinaryBodies.hpp"

#include "core/privacy/Regex.hpp"
#include "core/support/Json.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace OBXPrivacy {
namespace {

constexpr std::array<std::string_view, 5> binaryTypes { "image", "image_url", "input_image", "input_audio", "file" };
constexpr std::array<std::string_view, 3> binaryKeys { "base64", "image_url", "audio" };
constexpr std::string_view binaryOmitted = "[binary omitted]";

bool isBinaryTyped(const Json& object)
{
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        return false;
    return std::ranges::find(binaryTypes, std::string_view(type->get_ref<const std::string&>())) != binaryTypes.end();
}

// Rewrites the value in place, depth first. The parser already refuses bodies nested deeper
// than OBXJson::maximumDepth; the same bound here keeps the recursion safe on its own.
bool stripBinary(Json& value, int depth)
{
    if (depth > OBXJson::maximumDepth)
        return false;
    if (value.is_array()) {
        for (auto& element : value) {
            if (!stripBinary(element, depth + 1))
                return false;
        }
        return true;
    }
    if (!value.is_object())
        return true;
    if (isBinaryTyped(value)) {
        value = Json { { "omitted", "binary attachment" } };
        return true;
    }
    for (auto& [key, element] : value.items()) {
        if (std::ranges::find(binaryKeys, std::string_view(key)) != binaryKeys.end())
            element = binaryOmitted;
        else if (!stripBinary(element, depth + 1))
            return false;
    }
    return true;
}

// Rewrites every string and key in place, depth first, within the same nesting bound.
bool rewriteStrings(Json& value, const BodyStringRewrite& rewrite, int depth)
{
    if (depth > OBXJson::maximumDepth)
        return false;
    if (value.is_string()) {
        value = rewrite(value.get_ref<const std::string&>());
        return true;
    }
    if (value.is_array()) {
        for (auto& element : value) {
            if (!rewriteStrings(element, rewrite, depth + 1))
                return false;
        }
        return true;
    }
    if (!value.is_object())
        return true;
    Json rewritten = Json::object();
    for (auto& [key, element] : value.items()) {
        if (!rewriteStrings(element, rewrite, depth + 1))
            return false;
        // Two keys that become the same keep the later one: nothing unredacted survives either way.
        rewritten[rewrite(key)] = std::move(element);
    }
    value = std::move(rewritten);
    return true;
}

// Whether `text` may be a JSON object or array: after a byte order mark and white space, which
// the reader skips, it must open one. Prompt texts run to tens of kilobytes and are mostly not
// JSON, so this saves reading them whole.
bool mayOpenObjectOrArray(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

std::optional<std::string> strippedJSONBody(std::string_view text, const BodyStringRewrite& rewrite)
{
    if (!mayOpenObjectOrArray(text))
        return std::nullopt;
    auto body = OBXJson::parse(text);
    if (!body || !(body->is_object() || body->is_array()))
        return std::nullopt;
    if (!stripBinary(*body, 0))
        return std::nullopt;
    if (rewrite && !rewriteStrings(*body, rewrite, 0))
        return std::nullopt;
    // A body the writer cannot represent (a number out of double range) is treated as text.
    try {
        return OBXJson::compact(*body);
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the engine may find "data:" in `text`, in any letter case. The colon folds from nothing
// else, and ASCII characters fold only to ASCII, one to one: four ASCII characters before a
// colon decide, and any other character within them leaves the colon to the engine.
bool mayHoldDataScheme(const icu::UnicodeString& text)
{
    const char16_t* units = text.getBuffer();
    if (!units)
        return true;
    constexpr std::u16string_view scheme = u"data";
    for (std::int32_t colon = 0; colon < text.length(); ++colon) {
        if (units[colon] != u':')
            continue;
        const auto before = static_cast<std::size_t>(std::min<std::int32_t>(colon, 4));
        const std::u16string_view word(units + colon - static_cast<std::int32_t>(before), before);
        if (std::ranges::any_of(word, [](char16_t unit) { return unit >= 0x80; }))
            return true;
        if (before == scheme.size() && std::ranges::equal(word, scheme, [](char16_t unit, char16_t letter) {
                return (unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit) == letter;
            }))
            return true;
    }
    return false;
}

// The data URI pattern's subtype runs up to the first white space, double quote, semicolon or
// comma, so every candidate starting before that delimiter ends its subtype there and fails the
// same way. Skipping past the delimiter after a failed candidate keeps the scan linear where a
// plain search would rescan the run from each later "data:" of a hostile text.
icu::UnicodeString replaceDataURIs(const icu::UnicodeString& text)
{
    static const OBXRegex dataURI(
        R"re(data:(?:image|audio|video|application)/[^\s\";,]+;base64,[A-Za-z0-9+/=]+)re", UREGEX_CASE_INSENSITIVE);
    static const OBXRegex candidate(R"re(data:(?:image|audio|video|application)/)re", UREGEX_CASE_INSENSITIVE);
    static const OBXRegex subtypeEnd(R"re([\s\";,])re");
    if (!dataURI.valid() || !candidate.valid() || !subtypeEnd.valid() || !mayHoldDataScheme(text))
        return text;

    OBXMatcherLease candidates(candidate, text);
    OBXMatcherLease uris(dataURI, text);
    OBXMatcherLease delimiters(subtypeEnd, text);
    if (!candidates.get() || !uris.get() || !delimiters.get())
        return text;

    const icu::UnicodeString replacement = OBXUnicode::fromUTF8(binaryOmitted);
    const std::int32_t length = text.length();
    icu::UnicodeString result;
    std::int32_t copied = 0;
    std::int32_t from = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (from < length && candidates.get()->find(from, status) && U_SUCCESS(status)) {
        const std::int32_t start = candidates.get()->start(status);
        const std::int32_t prefixEnd = candidates.get()->end(status);
        if (uris.get()->lookingAt(start, status) && U_SUCCESS(status)) {
            const std::int32_t end = uris.get()->end(status);
            result.append(text, copied, start - copied).append(replacement);
            copied = from = end;
            continue;
        }
        const bool delimited = delimiters.get()->find(prefixEnd, status) && U_SUCCESS(status);
        from = delimited ? delimiters.get()->start(status) : length;
        if (U_FAILURE(status))
            break;
    }
    result.append(text, copied, length - copied);
    return result;
}

} // namespace

icu::UnicodeString removeBinaryBodies(std::string_view text, const BodyStringRewrite& rewrite) noexcept
{
    try {
        if (auto body = strippedJSONBody(text, rewrite))
            return OBXUnicode::fromUTF8(*body);
        return replaceDataURIs(OBXUnicode::fromUTF8(text));
    } catch (...) {
        return {};
    }
}

} // namespace OBXPrivacy
