// The credential rules, their application until a text is stable, and the identifier and session checks.
#include "core/privacy/Redaction.hpp"

#include "core/privacy/CorrelationHash.hpp"
#include "core/privacy/CredentialRuleMatcher.hpp"
#include "core/privacy/HomeSpellings.hpp"
#include "core/privacy/RuleWords.hpp"
#include "core/privacy/SecretCatalogue.hpp"
#include "core/privacy/UrlUserInformation.hpp"
#include "core/support/Utf8.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <optional>

namespace OBXPrivacy {
namespace {

// What a text becomes when redaction gives up on it part-way: nothing of it is kept rather than
// a text that may still hold a credential.
constexpr std::string_view withheldText = "[REDACTED]";

// Case-insensitive matching equates exactly the characters that fold alike, so the rules are
// judged by their words in the folded text.
class FoldedText {
public:
    explicit FoldedText(std::string_view text)
    {
        if (const auto narrow = narrowFolded(text))
            words_.emplace(*narrow);
    }

    bool mayMatch(std::size_t rule) const { return !words_ || words_->mayMatch(rule); }

private:
    // The folded text as bytes, each UTF-16 code unit past ASCII as a byte no word holds. ASCII
    // folds to its lower case and nothing else, so ASCII text needs no folded copy from ICU. No
    // value for a text holding the dotted or dotless i, which fold differently under Turkic
    // rules: it runs every rule.
    static std::optional<std::string> narrowFolded(std::string_view text)
    {
        if (OBXUtf8::isAscii(text)) {
            std::string narrow(text);
            std::ranges::transform(
                narrow, narrow.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
            return narrow;
        }
        if (text.find("\xC4\xB0") != text.npos || text.find("\xC4\xB1") != text.npos)
            return std::nullopt;
        icu::UnicodeString folded = OBXUnicode::fromUTF8(text);
        folded.foldCase();
        const char16_t* units = folded.getBuffer();
        std::string narrow(static_cast<std::size_t>(folded.length()), '\0');
        std::transform(units, units + folded.length(), narrow.begin(),
            [](char16_t unit) { return unit < 0x80 ? static_cast<char>(unit) : '\x80'; });
        return narrow;
    }

    std::optional<RuleWordsFound> words_;
};

// Applies every rule once to `text`, then the catalogue of secret formats, so that the rules'
// own output stays as it is; tells whether anything matched.
bool applyRulesOnce(std::string& text)
{
    const FoldedText folded(text);
    bool replaced = false;
    for (std::size_t index = 0; index < credentialRuleCount; ++index) {
        if (!folded.mayMatch(index))
            continue;
        if (auto applied = withCredentialRuleApplied(index, text)) {
            text = std::move(*applied);
            replaced = true;
        }
    }
    std::string cleaned = withoutSecrets(text);
    if (cleaned != text) {
        text = std::move(cleaned);
        replaced = true;
    }
    return replaced;
}

// A pass can join text into a new credential (a value that ran on past its closing quote, a
// key that the home directory's replacement now starts at a word boundary), so passes repeat
// until the text no longer changes. The bound keeps a pathological text from looping; a text
// still changing at the bound is withheld, as what the rules would take next may be part of a
// credential. In practice the second pass already changes nothing.
constexpr int maximumPasses = 8;

std::string redactUntilStable(std::string_view text, const HomeSpellings* home) noexcept
{
    try {
        // The rules read UTF-8; invalid input is repaired once, with U+FFFD.
        std::string current
            = OBXUtf8::isValid(text) ? std::string(text) : OBXUnicode::toUTF8(OBXUnicode::fromUTF8(text));
        bool homeReplaced = true;
        for (int pass = 0; pass < maximumPasses; ++pass) {
            std::string next = current;
            bool replaced = applyRulesOnce(next);
            // The home step already left this very text as it is.
            if (!homeReplaced && next == current)
                return current;
            homeReplaced = false;
            if (home && !home->leavesUnchanged(next)) {
                const std::size_t lengthBeforeHome = next.size();
                if (!home->replaceIn(next))
                    return std::string(withheldText);
                // The home's replacement always shortens the text.
                homeReplaced = next.size() != lengthBeforeHome;
                replaced = replaced || homeReplaced;
            }
            if (!replaced || next == current)
                return current;
            current = std::move(next);
        }
        return std::string(withheldText);
    } catch (...) {
        return std::string(withheldText);
    }
}

constexpr std::size_t maximumIdentifierLength = 160;

bool isIdentifierText(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || std::string_view("_.:/@+ -").find(c) != std::string_view::npos;
    });
}

// RE2 reads its input only forward, from its start; both conditions are read from where the value
// begins, over a bounded stretch of it.
bool matchesFrom(const RE2& regex, std::string_view text, std::string_view from)
{
    const auto start = static_cast<std::size_t>(from.data() - text.data());
    return regex.Match(re2::StringPiece(text.data(), text.size()), start, text.size(), RE2::ANCHOR_START, nullptr, 0);
}

// A prose value is not a placeholder word ("my password is not set") that ends where a word does;
// a value after "the token" holds a digit or an underscore within its next 200 characters.
bool acceptsProseValue(std::string_view text, std::span<const std::string_view> groups)
{
    static const RE2 placeholder(
        R"re((?i)(?:not|empty|missing|invalid|incorrect|wrong|required|set|unset|expired|too|the|a|an|being|still|now|null|none|bearer)(?:$|[^\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\p{Cf}]))re");
    static const RE2 holdsDigit(R"re([^\t-\r\x{85}\p{Z}"'<>,;]{0,200}[0-9_])re");
    if (groups[2].data())
        return !matchesFrom(placeholder, text, groups[2]);
    return groups[4].data() && matchesFrom(holdsDigit, text, groups[4]);
}

// A query parameter's value ends at "&", and what follows it is the next parameter, not the
// rest of a value cut at an escaped quote: "?token=[REDACTED]&page=1" keeps "&page=1", and the
// JSON string around it its closing quote.
bool followsValueCutAtQuote(std::string_view text, std::span<const std::string_view> groups)
{
    static const RE2 queryParameter(R"re((?i)[?&](?:key|token)$)re");
    const std::string_view before = text.substr(0, static_cast<std::size_t>(groups[1].data() - text.data()));
    const std::string_view name = before.substr(before.size() - std::min<std::size_t>(before.size(), 6));
    return !groups[1].starts_with('=')
        || !RE2::PartialMatch(re2::StringPiece(name.data(), name.size()), queryParameter);
}

} // namespace

// ICU's classes are spelt out where RE2's differ: "\s" is [\t-\r\x{85}\p{Z}], and "." stops at
// [\n\x0B\f\r\x{85}\x{2028}\x{2029}].
const std::array<CredentialRule, credentialRuleCount>& credentialRules() noexcept
{
    static constexpr std::string_view bearerCredential
        = R"re((?i)\bBearer[\t-\r\x{85}\p{Z}]+[^\t-\r\x{85}\p{Z}"'<>]+)re";
    static constexpr std::string_view credentialNamedValue
        = R"re((?i)(["']?(?:api[_ -]?key|authorization|x-api-key|access[_-]?token|refresh[_-]?token|password|secret|credential)["']?[\t-\r\x{85}\p{Z}]*[:=][\t-\r\x{85}\p{Z}]*)(?:"[^"]*"|'[^']*'|[^\t-\r\x{85}\p{Z},;}]+))re";
    static constexpr std::string_view providerSecretKey = R"re(\bsk-[A-Za-z0-9_-]{8,})re";
    static constexpr std::string_view urlPassword
        = R"re((?i)(https?://)[^/\t-\r\x{85}\p{Z}:@]+:[^/\t-\r\x{85}\p{Z}@]+@)re";
    static constexpr std::string_view credentialQueryParameter
        = R"re((?i)([?&](?:key|token|api_key|password|secret)=)[^&\t-\r\x{85}\p{Z}]+)re";

    // The further rules. An authorization header's value runs to the end of the header: a line
    // break, a JSON-escaped one, or a double quote that ends the string holding the header (a
    // quoted parameter after "=" is part of the value). A cookie's value ends at ";". A quote
    // closes the string around a value already replaced, unless more than eight blanks part them,
    // and starts no value: the first alternative has no replaced value, the second one far
    // enough, the third takes a bare value only.
    static constexpr std::string_view credentialHeader
        = R"re((?i)(\b(?:proxy-authorization|authorization)["']?[ \t]*[:=][ \t]*)(?:"(?:[^"\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*"?|'(?:[^'\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*'?|[^\t-\r\x{85}\p{Z}"'\[,;}\]\\](?:="[^"\r\n]*"|[^\r\n"\\]|\\[^rn\r\n\\])*))re"
          R"re(|(\b(?:proxy-authorization|authorization)["']?[ \t]*[:=][ \t]*(?:\[REDACTED\][ \t]*)*\[REDACTED\][ \t]{9,})(?:"(?:[^"\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*"?|'(?:[^'\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*'?|[^\t-\r\x{85}\p{Z}"'\[,;}\]\\](?:="[^"\r\n]*"|[^\r\n"\\]|\\[^rn\r\n\\])*))re"
          R"re(|(\b(?:proxy-authorization|authorization)["']?[ \t]*[:=][ \t]*(?:\[REDACTED\][ \t]*)+)[^\t-\r\x{85}\p{Z}"'\[,;}\]\\](?:="[^"\r\n]*"|[^\r\n"\\]|\\[^rn\r\n\\])*)re";
    static constexpr std::string_view cookieHeader
        = R"re((?i)(\b(?:set-cookie|cookie)["']?[ \t]*[:=][ \t]*)(?:"(?:[^"\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*"?|'(?:[^'\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*'?|[^\t-\r\x{85}\p{Z}"'\[,;}\]][^\r\n";]*))re"
          R"re(|(\b(?:set-cookie|cookie)["']?[ \t]*[:=][ \t]*(?:\[REDACTED\][ \t]*)*\[REDACTED\][ \t]{9,})(?:"(?:[^"\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*"?|'(?:[^'\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*'?|[^\t-\r\x{85}\p{Z}"'\[,;}\]][^\r\n";]*))re"
          R"re(|(\b(?:set-cookie|cookie)["']?[ \t]*[:=][ \t]*(?:\[REDACTED\][ \t]*)+)[^\t-\r\x{85}\p{Z}"'\[,;}\]][^\r\n";]*)re";
    // Credential names the first rules miss, in any spelling: prefix words glued, in camel case or
    // joined by "_", "-" or "." ("aws_secret_access_key", "X-Auth-Token", "sessionToken",
    // "client.secret"); quoted values may hold escaped quotes.
    static constexpr std::string_view furtherCredentialName
        = R"re((?i)(["']?\b[a-z0-9_.-]{0,80}?(?:token|secret|secret[_-]?key|private[_-]?key|access[_-]?key|credentials?|passwd|password|passphrase|api[_-]?key|client[_-]?secret|(?:auth|session|signing|encryption|master|account|shared)[_-]?key)["']?[ \t]*[:=][ \t]*)(?:"(?:[^"\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*"?|'(?:[^'\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*'?|[^\t-\r\x{85}\p{Z}"'\[,;}][^\t-\r\x{85}\p{Z},;}]*))re";
    // A credential-named XML element's text.
    static constexpr std::string_view credentialElement
        = R"re((?i)(<[a-z0-9_.:-]{0,40}?(?:token|secret|password|passwd|passphrase|api[_-]?key|access[_-]?key|private[_-]?key|credentials?)(?:[ \t][^<>]{0,200})?>)[^<]+)re";
    // Credentials given to tools on a command line: "sshpass -p X", "curl -u user:X",
    // "--password X", and "mysql -pX", whose value does not start with "-".
    static constexpr std::string_view toolCredential
        = R"re((?i)(?:(\bsshpass\b[^\r\n]{0,100}?[ \t](?-i:-p)[ \t]*|\bcurl\b[^\r\n]{0,200}?[ \t](?:-u|--user)[ \t]+[^\t-\r\x{85}\p{Z}:"']+:|(?:^|[ \t])--(?:password|passwd|passphrase|token|api-key|apikey|secret|client-secret|access-token|auth-token)[ \t]+)[^\t-\r\x{85}\p{Z}"']+)re"
          R"re(|(\bmysql(?:dump|admin)?\b[^\r\n]{0,200}?[ \t](?-i:-p))[^\t-\r\x{85}\p{Z}"'-][^\t-\r\x{85}\p{Z}"']*))re";
    // Credentials in prose: "my password is X" (not a placeholder word, see acceptsProseValue),
    // "the token X" (a value with a digit or an underscore there, so that "the token limit" stays).
    static constexpr std::string_view proseCredential
        = R"re((?i)(\b(?:password|passphrase|passcode|passwd|secret|api[ _-]?key|token)[ \t]+(?:is|was)[ \t]*:?[ \t]+)([^\t-\r\x{85}\p{Z}"'<>,;\[]{4,}))re"
          R"re(|(\bthe[ \t]+(?:token|password|passphrase|secret|api[ \t]key)[ \t]+)([^\t-\r\x{85}\p{Z}"'<>,;\[]{4,}))re";
    // The rest of a quoted value that the credential-name rule cut at an escaped quote: text that
    // runs on from a replaced value up to a quote that closes a JSON member (the last group, the
    // member's end, stays).
    static constexpr std::string_view escapedQuoteTail
        = R"re(([:=][ \t]*\[REDACTED\])(?:[^"\\\t-\r\x{85}\p{Z}\[,;}]|\\[^\t-\r\x{85}\p{Z}])+"([ \t]*(?:[,}\]\n\x0B\f\r\x{85}\x{2028}\x{2029}]|$)))re";
    // User information in a URL of any scheme: the authority runs from "//" to the first "/", "?"
    // or "#" (a JSON-escaped "\/" too), and its last "@" ends the user information.
    static constexpr std::string_view urlUserInformation
        = R"re((?i)(\b[a-z][a-z0-9+.-]{0,30}:(?:\\?/){2})[^\t-\r\x{85}\p{Z}/\\?#"'<>]{0,512}@)re";
    // A credential spread over a JSON name/value pair: {"name":"X-Api-Key","value":"..."}.
    static constexpr std::string_view namedValuePair
        = R"re((?i)("(?:name|key|header)"[ \t]*:[ \t]*"[^"\r\n]{0,64}(?:key|token|secret|password|passwd|authorization|cookie|credential)[^"\r\n]{0,64}"[ \t]*,[ \t]*"value"[ \t]*:[ \t]*)"(?:[^"\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*"?)re";
    static constexpr std::string_view valueNamePair
        = R"re((?i)("value"[ \t]*:[ \t]*)"(?:[^"\\\r\n]|\\[^\n\x0B\f\r\x{85}\x{2028}\x{2029}])*"([ \t]*,[ \t]*"(?:name|key|header)"[ \t]*:[ \t]*"[^"\r\n]{0,64}(?:key|token|secret|password|passwd|authorization|cookie|credential)[^"\r\n]{0,64}"))re";

    static constexpr std::string_view bearerWords[] = { "bearer" };
    static constexpr std::string_view credentialNameWords[]
        = { "key", "authorization", "token", "password", "secret", "credential" };
    static constexpr std::string_view providerKeyWords[] = { "sk-" };
    static constexpr std::string_view urlWords[] = { "http" };
    static constexpr std::string_view queryWords[] = { "key", "token", "password", "secret" };
    static constexpr std::string_view headerWords[] = { "authorization" };
    static constexpr std::string_view cookieWords[] = { "cookie" };
    static constexpr std::string_view furtherNameWords[]
        = { "token", "secret", "key", "credential", "passwd", "password", "passphrase" };
    static constexpr std::string_view toolWords[] = { "sshpass", "mysql", "curl", "--" };
    static constexpr std::string_view proseWords[]
        = { "password", "passphrase", "passcode", "passwd", "secret", "key", "token" };
    static constexpr std::string_view redactedWords[] = { "[redacted]" };
    static constexpr std::string_view schemeWords[] = { "://", ":\\/", ":/\\/" };
    static constexpr std::string_view pairWords[] = { "\"value\"" };
    static const std::array<CredentialRule, credentialRuleCount> rules { {
        { bearerCredential, "Bearer [REDACTED]", bearerWords },
        { credentialNamedValue, "\\1[REDACTED]", credentialNameWords },
        { providerSecretKey, "[REDACTED_KEY]", providerKeyWords },
        { urlPassword, "\\1[REDACTED]@", urlWords },
        { credentialQueryParameter, "\\1[REDACTED]", queryWords },
        { credentialHeader, "\\1\\2\\3[REDACTED]", headerWords },
        { cookieHeader, "\\1\\2\\3[REDACTED]", cookieWords },
        { furtherCredentialName, "\\1[REDACTED]", furtherNameWords },
        { escapedQuoteTail, "\\1", redactedWords, true, followsValueCutAtQuote },
        { credentialElement, "\\1[REDACTED]", furtherNameWords },
        { toolCredential, "\\1\\2[REDACTED]", toolWords },
        { proseCredential, "\\1\\3[REDACTED]", proseWords, false, acceptsProseValue },
        { urlUserInformation, "\\1[REDACTED]@", schemeWords, false, nullptr, findUrlUserInformation },
        { namedValuePair, "\\1[REDACTED]", pairWords },
        { valueNamePair, "\\1[REDACTED]\\2", pairWords },
    } };
    return rules;
}

std::string redactCredentials(std::string_view text) noexcept
{
    return redactUntilStable(text, nullptr);
}

std::string redact(std::string_view text, const std::optional<std::string>& home) noexcept
{
    try {
        return redactUntilStable(text, &homeSpellings(home ? std::string_view(*home) : std::string_view()));
    } catch (...) {
        return std::string(withheldText);
    }
}

icu::UnicodeString redactUnicode(const icu::UnicodeString& text, std::string_view home) noexcept
{
    try {
        return OBXUnicode::fromUTF8(redactUntilStable(OBXUnicode::toUTF8(text), &homeSpellings(home)));
    } catch (...) {
        return icu::UnicodeString(u"[REDACTED]");
    }
}

std::optional<std::string> identifier(const Json* value) noexcept
{
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (text.size() > maximumIdentifierLength || !isIdentifierText(text))
        return std::nullopt;
    return redactCredentials(text);
}

std::optional<std::string> identifier(const Json& value) noexcept
{
    return identifier(&value);
}

std::string captureSessionID(std::string_view sessionID, const OBXUUID& captureID) noexcept
{
    try {
        return correlationHash(OBXUnicode::lowercased(sessionID), captureID);
    } catch (...) {
        return {};
    }
}

} // namespace OBXPrivacy
