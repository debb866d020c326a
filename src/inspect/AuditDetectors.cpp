// The privacy audit's detectors: home directories, session identifiers, e-mail addresses and secrets.
#include "inspect/AuditDetectors.hpp"

#include "core/privacy/CredentialRuleMatcher.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/privacy/Regex.hpp"
#include "core/privacy/RuleWords.hpp"
#include "core/support/Utf8.hpp"
#include "inspect/SecretShapes.hpp"

#include <string.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <ranges>

namespace OBXAuditDetectors {
namespace {

// One shape to look for. `hints` are ASCII texts of which every match holds one (compared
// without case): a text holding none of them is not searched at all.
struct Shape {
    std::string_view check;
    std::string_view detail;
    std::string_view pattern;
    std::array<std::string_view, 5> hints;
};

// Home folders of any user, in every spelling a file or log may carry them: plain, JSON-escaped,
// percent-encoded (also inside file:// URLs), with repeated separators and "." steps, and on
// Windows. "~/" alone is the collector's own rewriting of the user's home and is not one of them.
constexpr std::array<Shape, 9> shapes { {
    { "home-directory", "A /Users/NAME home directory.", R"re((?i)/Users(?:/+\.)*/+(?!\.)[^/\s\"'<>\\]+)re",
        { "/users/" } },
    { "home-directory", "A /home/NAME home directory.", R"re((?i)/home(?:/+\.)*/+(?!\.)[^/\s\"'<>\\]+)re",
        { "/home/" } },
    { "home-directory", "The /root home directory.", R"re((?<![\w.-])/root(?![\w.-]))re", { "/root" } },
    { "home-directory", "A ~NAME home directory.", R"re((?<![\w~/\\.-])~[A-Za-z_][A-Za-z0-9._-]*)re", { "~" } },
    { "home-directory", "A JSON-escaped home directory.",
        R"re((?i)\\/(?:Users|home)(?:(?:\\/)+\.)*(?:\\/)+(?!\.)[^\\\s\"'<>]+|\\/root\b)re",
        { "\\/users\\/", "\\/home\\/", "\\/root" } },
    { "home-directory", "A percent-encoded home directory.",
        R"re((?i)%2F(?:Users|home)(?:(?:%2F)+\.)*(?:%2F)+(?!\.)[^%/\s\"'<>&]+|%2Froot\b|%5CUsers%5C)re",
        { "%2fusers%2f", "%2fhome%2f", "%2froot", "%5cusers%5c" } },
    { "home-directory", "A Windows home directory.",
        R"re((?i)\b[A-Z]:(?:\\{1,2}|/)(?:Users|Documents and Settings)(?:\\{1,2}|/)[^\\/\s\"'<>]+)re",
        { "users", "documents and settings" } },
    { "session-identifier", "A session identifier outside a hashed field.", R"re(\bses_[A-Za-z0-9]{12,})re",
        { "ses_" } },
    { "email-address", "An e-mail address.",
        R"re((?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}(?![\w.-]|:[\w~/]))re",
        { "@" } },
} };

// One per credential rule of the collector, in its order; the assertion keeps a rule added
// there from finding things nameless here.
constexpr std::array<Detection, 15> ruleDetections { {
    { "credential-bearer", "A bearer credential." },
    { "credential-named-value", "The value of a credential-named key." },
    { "credential-provider-key", "A provider secret key." },
    { "credential-url-password", "A user name and password in a URL." },
    { "credential-query-parameter", "A credential in a URL query parameter." },
    { "credential-header", "The value of a credential header." },
    { "credential-cookie", "The value of a cookie." },
    { "credential-named-value", "The value of a key whose name says it holds a credential." },
    { "credential-named-value", "The rest of a credential value that runs past an escaped quote." },
    { "credential-element", "The content of an element whose name says it holds a credential." },
    { "credential-tool-option", "A credential given to a command-line tool." },
    { "credential-prose", "A credential named in prose." },
    { "credential-url-password", "User information in a URL." },
    { "credential-name-value-pair", "A credential spread over a name and value pair." },
    { "credential-name-value-pair", "A credential spread over a value and name pair." },
} };
static_assert(ruleDetections.size() == OBXPrivacy::credentialRuleCount);

const std::vector<OBXRegex>& compiledShapes()
{
    static const std::vector<OBXRegex> compiled = [] {
        std::vector<OBXRegex> all;
        all.reserve(shapes.size());
        for (const auto& shape : shapes)
            all.emplace_back(shape.pattern);
        return all;
    }();
    return compiled;
}

std::string asciiLowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Case-insensitive patterns also match characters outside ASCII that fold to the words (the
// Kelvin sign to k), so only an all-ASCII text may skip a rule by its words.
class Hints {
public:
    explicit Hints(std::string_view text)
        : lower_(asciiLowercased(text))
        , ascii_(OBXUtf8::isAscii(text))
        , ruleWords_(lower_)
    { }

    bool mayMatchRule(std::size_t rule) const { return !ascii_ || ruleWords_.mayMatch(rule); }

    // `words` are lower case already.
    template <typename Words> bool mayHold(const Words& words) const
    {
        if (!ascii_)
            return true;
        // memmem stays linear on a text of one repeated letter, where find does not.
        return std::any_of(words.begin(), words.end(), [&](const auto& word) {
            return !word.empty() && memmem(lower_.data(), lower_.size(), word.data(), word.size()) != nullptr;
        });
    }

private:
    std::string lower_;
    bool ascii_;
    OBXPrivacy::RuleWordsFound ruleWords_;
};

// Whether `value` holds more than redaction markers and the punctuation around them.
bool holdsUnredactedText(std::string_view value)
{
    std::string rest(value);
    for (const std::string_view marker : { std::string_view("[REDACTED_KEY]"), std::string_view("[REDACTED]") })
        for (auto at = rest.find(marker); at != std::string::npos; at = rest.find(marker, at))
            rest.erase(at, marker.size());
    return std::ranges::any_of(rest,
        [](char c) { return static_cast<unsigned char>(c) > 0x7F || std::isalnum(static_cast<unsigned char>(c)); });
}

// What a rule's replacement takes from `match`: the part between what the two share at either
// end, so words a rule writes back ("Bearer ") are never taken for a value.
std::string_view takenBy(std::string_view match, std::string_view replacement)
{
    const auto front = std::mismatch(match.begin(), match.end(), replacement.begin(), replacement.end());
    match.remove_prefix(static_cast<std::size_t>(front.first - match.begin()));
    replacement.remove_prefix(static_cast<std::size_t>(front.second - replacement.begin()));
    const auto back = std::mismatch(match.rbegin(), match.rend(), replacement.rbegin(), replacement.rend());
    match.remove_suffix(static_cast<std::size_t>(back.first - match.rbegin()));
    return match;
}

// A rule finds something when one of its matches would change and what it would take, outside
// the groups its replacement writes back, holds more than redaction markers and punctuation: a
// redacted value is clean.
bool ruleFinds(std::size_t rule, std::string_view text)
{
    return std::ranges::any_of(OBXPrivacy::credentialRuleMatches(rule, text), [&](const auto& match) {
        const std::string_view matched = text.substr(match.start, match.end - match.start);
        const std::string_view value = text.substr(match.valueStart, match.valueEnd - match.valueStart);
        return match.replacement != matched && holdsUnredactedText(value)
            && holdsUnredactedText(takenBy(matched, match.replacement));
    });
}

bool shapeFinds(const Shape& shape, const OBXRegex& regex, const icu::UnicodeString& text, std::string_view allowed)
{
    OBXMatcherLease lease(regex, text);
    icu::RegexMatcher* matcher = lease.get();
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (shape.check != "email-address" || allowed.empty())
            return true;
        const icu::UnicodeString found = matcher->group(status);
        if (U_FAILURE(status) || OBXUnicode::toUTF8(found) != allowed)
            return true;
    }
    return false;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUUIDAt(std::string_view text, std::size_t at)
{
    if (at + 36 > text.size() || (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1])))
        || (at + 36 < text.size() && std::isalnum(static_cast<unsigned char>(text[at + 36]))))
        return false;
    for (std::size_t index = 0; index < 36; ++index) {
        const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphen ? text[at + index] != '-' : !isHexDigit(text[at + index]))
            return false;
    }
    return true;
}

bool sameIgnoringCase(std::string_view first, std::string_view second)
{
    return first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// A UUID other than the collection's own: product session identifiers have this shape, and
// the collector writes them only hashed.
bool holdsForeignUUID(std::string_view text, std::string_view collectionID)
{
    for (auto at = text.find('-'); at != std::string_view::npos; at = text.find('-', at + 1)) {
        if (at < 8)
            continue;
        const std::size_t start = at - 8;
        if (isUUIDAt(text, start) && !sameIgnoringCase(text.substr(start, 36), collectionID))
            return true;
    }
    return false;
}

} // namespace

std::vector<Detection> scan(std::string_view raw, const AuditAllowances& allowed)
{
    if (raw.empty())
        return {};
    const std::string repaired = OBXUtf8::isValid(raw) ? std::string() : OBXUtf8::decodeLossy(raw);
    const std::string_view text = repaired.empty() ? raw : std::string_view(repaired);
    std::vector<Detection> found;
    const Hints hints(text);
    std::optional<icu::UnicodeString> unicode;
    const auto unicodeText = [&]() -> const icu::UnicodeString& {
        if (!unicode)
            unicode = OBXUnicode::fromUTF8(text);
        return *unicode;
    };
    for (std::size_t index = 0; index < OBXPrivacy::credentialRuleCount; ++index)
        if (hints.mayMatchRule(index) && ruleFinds(index, text))
            found.push_back(ruleDetections[index]);
    const auto& compiled = compiledShapes();
    for (std::size_t index = 0; index < shapes.size(); ++index) {
        const Detection detection { shapes[index].check, shapes[index].detail };
        if (std::find(found.begin(), found.end(), detection) != found.end())
            continue;
        if (hints.mayHold(shapes[index].hints)
            && shapeFinds(shapes[index], compiled[index], unicodeText(), allowed.contact))
            found.push_back(detection);
    }
    if (holdsForeignUUID(text, allowed.collectionID))
        found.push_back({ "session-identifier", "A session identifier outside a hashed field." });
    for (const auto& secret : OBXSecretShapes::find(text))
        if (std::find(found.begin(), found.end(), secret) == found.end())
            found.push_back(secret);
    return found;
}

} // namespace OBXAuditDetectors
