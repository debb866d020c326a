// Builds every spelling of the user's home and replaces them by "~" in kept strings.
#include "core/privacy/HomeSpellings.hpp"

#include "core/privacy/EngineOptions.hpp"
#include "core/privacy/Regex.hpp"
#include "core/support/Utf8.hpp"

#include <re2/re2.h>

#include <unicode/normalizer2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace OBXPrivacy {
namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

enum class Slashes { kept, encoded };

std::string percentEncoded(std::string_view text, Slashes slashes)
{
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (isUnreserved(byte) || (character == '/' && slashes == Slashes::kept)) {
            encoded += character;
            continue;
        }
        encoded += '%';
        encoded += hex[byte >> 4];
        encoded += hex[byte & 0x0F];
    }
    return encoded;
}

// The escapes our writer and most others use for a path: "/" as "\/", quote and backslash.
std::string jsonEscaped(std::string_view text)
{
    std::string escaped;
    for (const char character : text) {
        if (character == '/' || character == '"' || character == '\\')
            escaped += '\\';
        escaped += character;
    }
    return escaped;
}

// One literal alternative of the pattern: letters and digits as they are, everything else
// escaped so that it stands for itself.
void appendLiteral(icu::UnicodeString& pattern, const icu::UnicodeString& text)
{
    for (std::int32_t index = 0; index < text.length();) {
        const UChar32 c = text.char32At(index);
        index = text.moveIndex32(index, 1);
        if (c < 0x80 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            pattern.append(c);
            continue;
        }
        std::array<char, 16> escape {};
        std::snprintf(escape.data(), escape.size(), "\\x{%X}", static_cast<unsigned>(c));
        pattern.append(icu::UnicodeString(escape.data(), -1, US_INV));
    }
}

unsigned unit(char c)
{
    return static_cast<unsigned char>(c);
}

unsigned asciiLower(unsigned c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

template <typename Char> bool sameAsciiFolded(std::basic_string_view<Char> text, std::string_view ascii)
{
    return text.size() >= ascii.size()
        && std::ranges::equal(
            text.substr(0, ascii.size()), ascii, {}, [](Char c) { return asciiLower(unit(c)); },
            [](char c) { return asciiLower(unit(c)); });
}

// Where the run of separators and "." steps that starts at `from` ends: "//" and "/./" stand for
// "/".
template <typename Char>
std::size_t afterRepeatedSeparators(std::basic_string_view<Char> text, std::size_t from, std::string_view separator)
{
    while (from < text.size()) {
        if (sameAsciiFolded(text.substr(from), separator))
            from += separator.size();
        else if (unit(text[from]) == '.' && sameAsciiFolded(text.substr(from + 1), separator))
            from += 1 + separator.size();
        else
            break;
    }
    return from;
}

// Whether the engine may match `spelling` at the start of `text`. ASCII characters fold only to
// ASCII, one to one, so an ASCII difference before any other character rules the match out.
template <typename Char> bool mayMatchAt(std::basic_string_view<Char> text, const HomeSpelling& spelling)
{
    const std::string_view wanted = spelling.text;
    const std::string_view separator = spelling.separator;
    std::size_t at = 0;
    for (std::size_t index = 0; index < wanted.size(); ++index, ++at) {
        if (at == text.size())
            return false;
        const unsigned textUnit = unit(text[at]);
        const unsigned spellingUnit = unit(wanted[index]);
        if (textUnit >= 0x80 || spellingUnit >= 0x80)
            return true;
        if (asciiLower(textUnit) != asciiLower(spellingUnit))
            return false;
        if (index + 1 > separator.size() && wanted.substr(0, index + 1).ends_with(separator))
            at = afterRepeatedSeparators(text, at + 1, separator) - 1;
    }
    return true;
}

// Up to the first three characters of a text, lower-cased, one byte each; no value when one of
// them is not ASCII.
template <typename Char> std::optional<std::uint32_t> packedStart(std::basic_string_view<Char> text)
{
    std::uint32_t packed = 0;
    for (std::size_t index = 0; index < std::min<std::size_t>(text.size(), 3); ++index) {
        const unsigned textUnit = unit(text[index]);
        if (textUnit >= 0x80)
            return std::nullopt;
        packed |= asciiLower(textUnit) << (8 * index);
    }
    return packed;
}

bool isSpellingStart(unsigned c)
{
    return c == '/' || c == '%' || c == '\\';
}

// Where the next "/", "%" or "\" stands at or after `from`, else npos. Every write passes here
// and most of its characters are none of the three, so the characters of a 64-bit word are
// tested at once.
template <typename Char> std::size_t nextSpellingStart(std::basic_string_view<Char> text, std::size_t from)
{
    constexpr std::size_t lanes = sizeof(std::uint64_t) / sizeof(Char);
    constexpr unsigned laneBits = 8 * sizeof(Char);
    constexpr std::uint64_t ones = ~std::uint64_t(0) / ((std::uint64_t(1) << laneBits) - 1);
    constexpr std::uint64_t highBits = ones << (laneBits - 1);
    // Nonzero when some character of `word` is `character`.
    const auto holds = [](std::uint64_t word, unsigned character) {
        const std::uint64_t difference = word ^ (ones * character);
        return (difference - ones) & ~difference & highBits;
    };
    while (from + lanes <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + from, sizeof word);
        if (holds(word, '/') | holds(word, '%') | holds(word, '\\'))
            break;
        from += lanes;
    }
    while (from < text.size() && !isSpellingStart(unit(text[from])))
        ++from;
    return from < text.size() ? from : text.npos;
}

// Every spelling starts with "/", "%" or "\" (a normal home is absolute), characters with no
// other case form and in no character's folding, so a match can start only there; at most
// starts, the first three characters already rule every spelling out. Scanning so is far
// cheaper than running the engine over every write.
template <typename Char>
bool mayHold(std::basic_string_view<Char> text, const std::vector<HomeSpelling>& spellings,
    const std::vector<HomeSpellings::Start>& starts)
{
    for (std::size_t index = nextSpellingStart(text, 0); index != text.npos;
         index = nextSpellingStart(text, index + 1)) {
        const auto rest = text.substr(index);
        const auto packed = packedStart(rest);
        for (std::size_t which = 0; which < spellings.size(); ++which) {
            const HomeSpellings::Start& start = starts[which];
            if (packed && start.packed && (*packed & start.mask) != *start.packed)
                continue;
            if (mayMatchAt(rest, spellings[which]))
                return true;
        }
    }
    return false;
}

std::string replacedEverywhere(std::string text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The form in both Unicode normalisations: macOS writes file names decomposed.
std::vector<std::string> normalisations(const std::string& form)
{
    std::vector<std::string> forms { form };
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = OBXUnicode::fromUTF8(form);
    for (const icu::Normalizer2* normaliser :
        { icu::Normalizer2::getNFCInstance(status), icu::Normalizer2::getNFDInstance(status) }) {
        if (U_FAILURE(status) || !normaliser)
            return forms;
        const icu::UnicodeString normal = normaliser->normalize(text, status);
        if (U_SUCCESS(status))
            forms.push_back(OBXUnicode::toUTF8(normal));
    }
    return forms;
}

// The escapes a path meets in logs and tool output: JSON escaped twice, "/" as "\u002F", blanks
// escaped for a shell or written as "+" in a query, each of those also JSON-escaped.
std::vector<HomeSpelling> escapedSpellings(const std::string& form)
{
    std::vector<std::string> slashed { form, percentEncoded(form, Slashes::kept) };
    if (form.find(' ') != std::string::npos) {
        const std::string plus = replacedEverywhere(form, " ", "+");
        slashed.push_back(replacedEverywhere(form, " ", "\\ "));
        slashed.push_back(plus);
        slashed.push_back(replacedEverywhere(percentEncoded(plus, Slashes::kept), "%2B", "+"));
    }
    std::vector<HomeSpelling> spellings;
    for (const std::string& spelling : slashed) {
        spellings.push_back({ spelling, "/" });
        spellings.push_back({ jsonEscaped(spelling), "\\/" });
    }
    spellings.push_back({ percentEncoded(form, Slashes::encoded), "%2F" });
    spellings.push_back({ replacedEverywhere(form, "/", "\\\\/"), "\\\\/" });
    spellings.push_back({ replacedEverywhere(form, "/", "\\u002F"), "\\u002F" });
    return spellings;
}

// The pattern of one spelling: each separator after a name may repeat, with "." steps between
// ("//", "/./"). The leading one stands alone, so "file:///home/alice" keeps its "file://".
void appendSpelling(icu::UnicodeString& pattern, const HomeSpelling& spelling)
{
    icu::UnicodeString separator;
    appendLiteral(separator, OBXUnicode::fromUTF8(spelling.separator));
    const std::string_view text = spelling.text;
    std::size_t from = 0;
    for (std::size_t at = text.find(spelling.separator); at != text.npos;
         from = at + spelling.separator.size(), at = text.find(spelling.separator, from)) {
        appendLiteral(pattern, OBXUnicode::fromUTF8(text.substr(from, at - from)));
        pattern += "(?:" + separator + ")";
        if (at > 0)
            pattern += "(?:\\.?(?:" + separator + "))*";
    }
    appendLiteral(pattern, OBXUnicode::fromUTF8(text.substr(from)));
}

bool usableForm(const std::string& form)
{
    return !form.empty() && form != "/";
}

std::string resolvedHome(const std::string& normal)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(normal.c_str(), nullptr), &std::free);
    return resolved ? normalHome(resolved.get()) : std::string();
}

} // namespace

std::string normalHome(std::string_view home)
{
    if (home.empty())
        return {};
    std::filesystem::path path(home);
    if (path.is_relative()) {
        std::error_code error;
        path = std::filesystem::absolute(path, error);
        if (error)
            return {};
    }
    std::string normal;
    for (const auto& part : path.lexically_normal()) {
        const std::string name = part.string();
        if (name.empty() || name == "/" || name == ".")
            continue;
        normal += '/';
        normal += name;
    }
    return normal.empty() ? "/" : normal;
}

HomeSpellings::HomeSpellings(std::string_view home)
{
    // The path as given is not a spelling of its own: "/home/alice/." would eat the dot of
    // "/home/alice/.netrc".
    const std::string normal = normalHome(home);
    for (const std::string& given : { normal, resolvedHome(normal) }) {
        if (!usableForm(given))
            continue;
        for (const std::string& form : normalisations(given)) {
            for (HomeSpelling& spelling : escapedSpellings(form))
                spellings_.push_back(std::move(spelling));
        }
    }
    std::ranges::sort(spellings_);
    spellings_.erase(std::unique(spellings_.begin(), spellings_.end()), spellings_.end());
    if (spellings_.empty())
        return;
    // The longest spelling first, so that a spelling holding another is replaced whole.
    std::ranges::stable_sort(spellings_, [](const auto& a, const auto& b) { return a.text.size() > b.text.size(); });
    for (const HomeSpelling& spelling : spellings_) {
        const std::size_t length = std::min<std::size_t>(spelling.text.size(), 3);
        starts_.push_back(
            { packedStart(std::string_view(spelling.text)), length == 3 ? 0xFFFFFFu : (1u << (8 * length)) - 1 });
    }
    icu::UnicodeString pattern;
    for (const HomeSpelling& spelling : spellings_) {
        if (!pattern.isEmpty())
            pattern.append(u'|');
        appendSpelling(pattern, spelling);
    }
    // A path that merely starts with the home's text ("/home/alicex") is another path: the
    // character after a spelling is matched in a group of its own and stays, so it may start
    // the next one.
    pattern = "(?i)(?:" + pattern + ")($|[^\\p{L}\\p{N}._-])";
    std::string patternText;
    pattern.toUTF8String(patternText);
    pattern_ = std::make_shared<const RE2>(patternText, engineOptions(RE2::Options::EncodingUTF8));
}

bool HomeSpellings::replaceIn(std::string& text) const
{
    if (leavesUnchanged(text))
        return true;
    if (!pattern_->ok())
        return false;
    std::string replaced;
    std::array<re2::StringPiece, 2> groups;
    const re2::StringPiece whole(text.data(), text.size());
    std::size_t kept = 0;
    while (kept < text.size() && pattern_->Match(whole, kept, text.size(), RE2::UNANCHORED, groups.data(), 2)) {
        const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
        const auto end = static_cast<std::size_t>(groups[1].data() - text.data());
        replaced.append(text, kept, start - kept);
        replaced += '~';
        // Every spelling holds a character, so the next search starts further on.
        kept = std::max(end, start + 1);
    }
    replaced.append(text, kept);
    text = std::move(replaced);
    return true;
}

bool HomeSpellings::leavesUnchanged(std::string_view text) const
{
    // Valid UTF-8 with nothing to replace comes back unchanged from the engine too.
    return !pattern_ || (pattern_->ok() && !mayHold(text, spellings_, starts_) && OBXUtf8::isValid(text));
}

std::string HomeSpellings::redacted(std::string_view text) const
{
    if (leavesUnchanged(text))
        return std::string(text);
    std::string valid = OBXUtf8::isValid(text) ? std::string(text) : OBXUnicode::toUTF8(OBXUnicode::fromUTF8(text));
    if (!replaceIn(valid))
        return "[REDACTED]";
    return valid;
}

const HomeSpellings& homeSpellings(std::string_view home)
{
    thread_local std::string lastHome;
    thread_local std::unique_ptr<HomeSpellings> last;
    if (!last || lastHome != home) {
        last = std::make_unique<HomeSpellings>(home);
        lastHome = home;
    }
    return *last;
}

} // namespace OBXPrivacy
