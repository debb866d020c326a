// ICU patterns compiled once, per-thread matcher leases, and conversion between UTF-8 and UTF-16.
#include "core/privacy/Regex.hpp"

#include "core/support/Utf8.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <climits>
#include <map>

// Wraps ICU's regular expressions so that its error codes become plain results: a null matcher, no
// match, or the text unchanged. The compiled pattern is shared and never changes, while the state
// of a search lives in a matcher, which is either made for one call or leased from a per-thread
// map. A lease points the kept matcher at the caller's text and detaches it when it ends. Text
// enters as UTF-8 through fromUTF8 and leaves through toUTF8, each with a short path for ASCII.
OBXRegex::OBXRegex(std::string_view pattern, std::uint32_t flags) noexcept
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(OBXUnicode::fromUTF8(pattern), flags, parseError, status));
    if (U_SUCCESS(status) && compiled)
        pattern_ = std::move(compiled);
}

std::unique_ptr<icu::RegexMatcher> OBXRegex::matcher(const icu::UnicodeString& text) const
{
    if (!pattern_)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern_->matcher(text, status));
    if (U_FAILURE(status))
        return nullptr;
    return result;
}

bool OBXRegex::search(const icu::UnicodeString& text) const
{
    auto found = matcher(text);
    if (!found)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // A search that ICU abandons, such as on a backtracking stack overflow, counts as no match.
    return found->find(0, status) && U_SUCCESS(status);
}

icu::UnicodeString OBXRegex::replaceAll(const icu::UnicodeString& text, const icu::UnicodeString& replacement) const
{
    auto found = matcher(text);
    if (!found)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = found->replaceAll(replacement, status);
    return U_SUCCESS(status) ? result : text;
}

namespace {

// An ICU matcher refers to its text without copying it, so the text an idle matcher points at
// needs static storage.
const icu::UnicodeString& emptyText()
{
    static const icu::UnicodeString empty;
    return empty;
}

struct CachedMatcher {
    // Keeps the pattern alive, so its address is never reused for another pattern.
    std::shared_ptr<const icu::RegexPattern> pattern;
    // Declared after the pattern so that it is destroyed first, while the pattern it refers to
    // still exists.
    std::unique_ptr<icu::RegexMatcher> matcher;
};

} // namespace

OBXMatcherLease::OBXMatcherLease(const OBXRegex& regex, const icu::UnicodeString& text) noexcept
{
    if (!regex.pattern_)
        return;
    try {
        thread_local std::map<const icu::RegexPattern*, CachedMatcher> matchers;
        auto& slot = matchers[regex.pattern_.get()];
        // A slot left without a matcher by a failed attempt is tried again on the next lease.
        if (!slot.matcher) {
            slot.pattern = regex.pattern_;
            slot.matcher = regex.matcher(emptyText());
        }
        matcher_ = slot.matcher.get();
        if (matcher_)
            matcher_->reset(text);
    } catch (...) {
        matcher_ = nullptr;
    }
}

// Points the matcher back at the empty text, so that it never refers to a freed text.
OBXMatcherLease::~OBXMatcherLease()
{
    if (matcher_)
        matcher_->reset(emptyText());
}

namespace OBXUnicode {

// Most texts are ASCII, which converts unit for unit, several times faster than ICU's
// general conversion.
icu::UnicodeString fromUTF8(std::string_view text)
{
    const auto length = static_cast<std::int32_t>(text.size());
    if (text.size() > static_cast<std::size_t>(INT32_MAX) || !OBXUtf8::isAscii(text))
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
    icu::UnicodeString result;
    // getBuffer opens the string for direct writing, and it stays unusable until releaseBuffer
    // sets its length; null means the allocation failed.
    char16_t* units = result.getBuffer(length);
    if (!units)
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
    std::copy(text.begin(), text.end(), units);
    result.releaseBuffer(length);
    return result;
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string result;
    if (const char16_t* units = text.getBuffer(); units && isAscii(text)) {
        result.resize(static_cast<std::size_t>(text.length()));
        std::transform(
            units, units + text.length(), result.begin(), [](char16_t unit) { return static_cast<char>(unit); });
        return result;
    }
    text.toUTF8String(result);
    return result;
}

bool isAscii(const icu::UnicodeString& text) noexcept
{
    const char16_t* units = text.getBuffer();
    // A bogus text has a null buffer and length 0, so the range is empty and the answer true.
    return std::all_of(units, units + text.length(), [](char16_t unit) { return unit < 0x80; });
}

std::string lowercased(std::string_view text)
{
    icu::UnicodeString unicode = fromUTF8(text);
    // The root locale keeps "I" folding to "i"; under a Turkish locale it would become a dotless
    // "ı" and miss ASCII words.
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}

} // namespace OBXUnicode
