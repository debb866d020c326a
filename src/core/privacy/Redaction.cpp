#include "core/privacy/Redaction.hpp"

#include "core/privacy/CorrelationHash.hpp"
#include "core/privacy/HomeSpellings.hpp"
#include "core/privacy/RuleWords.hpp"
#include "core/privacy/SecretCatalogue.hpp"

#include <algorithm>
#include <optional>

namespace OBXPrivacy {
namespace {

// What a text becomes when the regular-expression engine gives up on it part-way: nothing of
// it is kept rather than a text that may still hold a credential.
const icu::UnicodeString& withheldText()
{
    static const icu::UnicodeString text(u"[REDACTED]");
    return text;
}

enum class Replacement { none, made, failed };

// Replaces every match in `text` left to right; an invalid pattern leaves the text unchanged, an
// engine failure (stack or memory exhausted) leaves it unchanged and says so.
Replacement replaceEveryMatch(const OBXRegex& regex, icu::UnicodeString& text, const icu::UnicodeString& replacement)
{
    if (!regex.valid())
        return Replacement::none;
    OBXMatcherLease lease(regex, text);
    icu::RegexMatcher* matcher = lease.get();
    if (!matcher)
        return Replacement::failed;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status))
        return U_SUCCESS(status) ? Replacement::none : Replacement::failed;
    icu::UnicodeString result;
    do {
        matcher->appendReplacement(result, replacement, status);
    } while (U_SUCCESS(status) && matcher->find(status));
    if (U_FAILURE(status))
        return Replacement::failed;
    matcher->appendTail(result);
    text = std::move(result);
    return Replacement::made;
}

// Case-insensitive matching equates exactly the characters that fold alike, so the rules are
// judged by their words in the folded text.
class FoldedText {
public:
    explicit FoldedText(const icu::UnicodeString& text)
    {
        if (const auto narrow = narrowFolded(text))
            words_.emplace(*narrow);
    }

    bool mayMatch(std::size_t rule) const { return !words_ || words_->mayMatch(rule); }

private:
    // The folded text as bytes, each code unit past ASCII as a byte no word holds. ASCII folds
    // to its lower case and nothing else, so ASCII text needs no folded copy from ICU. No value
    // for a text holding the dotted or dotless i, which fold differently under Turkic rules: it
    // runs every rule.
    static std::optional<std::string> narrowFolded(const icu::UnicodeString& text)
    {
        const auto narrowed = [](const icu::UnicodeString& from, bool lowerAscii) {
            const char16_t* units = from.getBuffer();
            std::string narrow(static_cast<std::size_t>(from.length()), '\0');
            std::transform(units, units + from.length(), narrow.begin(), [lowerAscii](char16_t unit) {
                if (lowerAscii && unit >= u'A' && unit <= u'Z')
                    unit += u'a' - u'A';
                return unit < 0x80 ? static_cast<char>(unit) : '\x80';
            });
            return narrow;
        };
        if (OBXUnicode::isAscii(text))
            return narrowed(text, true);
        if (text.indexOf(char16_t(0x130)) >= 0 || text.indexOf(char16_t(0x131)) >= 0)
            return std::nullopt;
        icu::UnicodeString folded(text);
        folded.foldCase();
        return narrowed(folded, false);
    }

    std::optional<RuleWordsFound> words_;
};

// Applies every rule once to `text`; false when the engine gave up. `replaced` tells whether any
// rule matched.
bool applyRulesOnce(icu::UnicodeString& text, bool& replaced)
{
    const FoldedText folded(text);
    replaced = false;
    const auto& rules = credentialRules();
    for (std::size_t index = 0; index < rules.size(); ++index) {
        const CredentialRule& rule = rules[index];
        if (!folded.mayMatch(index))
            continue;
        const auto outcome = replaceEveryMatch(rule.pattern, text, OBXUnicode::fromUTF8(rule.replacement));
        if (outcome == Replacement::failed)
            return false;
        replaced = replaced || outcome == Replacement::made;
    }
    // The catalogue of secret formats runs after the rules, so the rules' own output stays as it is.
    const std::string narrow = OBXUnicode::toUTF8(text);
    std::string cleaned = withoutSecrets(narrow);
    if (cleaned != narrow) {
        text = OBXUnicode::fromUTF8(cleaned);
        replaced = true;
    }
    return true;
}

// A pass can join text into a new credential (a value that ran on past its closing quote, a
// key that the home directory's replacement now starts at a word boundary), so passes repeat
// until the text no longer changes. The bound keeps a pathological text from looping; in
// practice the second pass already changes nothing.
constexpr int maximumPasses = 8;

icu::UnicodeString redactUntilStable(const icu::UnicodeString& text, const HomeSpellings* home) noexcept
{
    try {
        icu::UnicodeString current = text;
        for (int pass = 0; pass < maximumPasses; ++pass) {
            icu::UnicodeString next = current;
            bool replaced = false;
            if (!applyRulesOnce(next, replaced))
                return withheldText();
            const std::int32_t lengthBeforeHome = next.length();
            if (home && !home->replaceIn(next))
                return withheldText();
            // The home's replacement always shortens the text; without it and without a rule's
            // match the text is unchanged, and comparing it whole would be wasted.
            if ((!replaced && next.length() == lengthBeforeHome) || next == current)
                break;
            current = std::move(next);
        }
        return current;
    } catch (...) {
        return withheldText();
    }
}

std::string toUTF8OrWithheld(const icu::UnicodeString& text) noexcept
{
    try {
        return OBXUnicode::toUTF8(text);
    } catch (...) {
        return "[REDACTED]";
    }
}

constexpr std::size_t maximumIdentifierLength = 160;

bool isIdentifierText(const icu::UnicodeString& text)
{
    static const OBXRegex identifierText(R"re(^[A-Za-z0-9_.:/@+ -]+$)re");
    OBXMatcherLease lease(identifierText, text);
    icu::RegexMatcher* matcher = lease.get();
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    return matcher->matches(status) && U_SUCCESS(status);
}

} // namespace

const std::array<CredentialRule, credentialRuleCount>& credentialRules() noexcept
{
    static const OBXRegex bearerCredential(R"re((?i)\bBearer\s+[^\s\"'<>]+)re");
    static const OBXRegex credentialNamedValue(
        R"re((?i)([\"']?(?:api[_ -]?key|authorization|x-api-key|access[_-]?token|refresh[_-]?token|password|secret|credential)[\"']?\s*[:=]\s*)(?:\"[^\"]*\"|'[^']*'|[^\s,;}]+))re");
    static const OBXRegex providerSecretKey(R"re(\bsk-[A-Za-z0-9_-]{8,})re");
    static const OBXRegex urlPassword(R"re((?i)(https?://)[^/\s:@]+:[^/\s@]+@)re");
    static const OBXRegex credentialQueryParameter(R"re((?i)([?&](?:key|token|api_key|password|secret)=)[^&\s]+)re");

    // The further rules. An authorization header's value runs to the end of the header: a line
    // break, a JSON-escaped one, or a double quote that ends the string holding the header (a
    // quoted parameter after "=" is part of the value). A cookie's value ends at ";". A quote after
    // a value already replaced closes the string around it and starts no value.
    static const OBXRegex credentialHeader(
        R"re((?i)(\b(?:proxy-authorization|authorization)[\"']?[ \t]*[:=][ \t]*(?:\[REDACTED\][ \t]*)*)(?:(?<!\][ \t]{0,8})\"(?:[^\"\\\r\n]|\\.)*\"?|(?<!\][ \t]{0,8})'(?:[^'\\\r\n]|\\.)*'?|[^\s\"'\[,;}\]\\](?:=\"[^\"\r\n]*\"|[^\r\n\"\\]|\\[^rn\r\n\\])*))re");
    static const OBXRegex cookieHeader(
        R"re((?i)(\b(?:set-cookie|cookie)[\"']?[ \t]*[:=][ \t]*(?:\[REDACTED\][ \t]*)*)(?:(?<!\][ \t]{0,8})\"(?:[^\"\\\r\n]|\\.)*\"?|(?<!\][ \t]{0,8})'(?:[^'\\\r\n]|\\.)*'?|[^\s\"'\[,;}\]][^\r\n\";]*))re");
    // Credential names the first rules miss, in any spelling: prefix words glued, in camel case or
    // joined by "_", "-" or "." ("aws_secret_access_key", "X-Auth-Token", "sessionToken",
    // "client.secret"); quoted values may hold escaped quotes. The look-ahead first asks for the
    // ":" or "=" that must end the run of name characters, so that a word followed by none is
    // passed over at once rather than searched for every name it could end in.
    static const OBXRegex furtherCredentialName(
        R"re((?i)([\"']?\b(?=[a-z0-9_.-]{1,120}+[\"']?[ \t]*[:=])[a-z0-9_.-]{0,80}?(?:token|secret|secret[_-]?key|private[_-]?key|access[_-]?key|credentials?|passwd|password|passphrase|api[_-]?key|client[_-]?secret|(?:auth|session|signing|encryption|master|account|shared)[_-]?key)[\"']?[ \t]*[:=][ \t]*)(?:\"(?:[^\"\\\r\n]|\\.)*\"?|'(?:[^'\\\r\n]|\\.)*'?|[^\s\"'\[,;}][^\s,;}]*))re");
    // A credential-named XML element's text.
    static const OBXRegex credentialElement(
        R"re((?i)(<[a-z0-9_.:-]{0,40}?(?:token|secret|password|passwd|passphrase|api[_-]?key|access[_-]?key|private[_-]?key|credentials?)(?:[ \t][^<>]{0,200})?>)[^<]+)re");
    // Credentials given to tools on a command line: "sshpass -p X", "mysql -pX", "curl -u user:X",
    // "--password X".
    static const OBXRegex toolCredential(
        R"re((?i)((?:\bsshpass\b[^\r\n]{0,100}?[ \t](?-i:-p)[ \t]*|\bmysql(?:dump|admin)?\b[^\r\n]{0,200}?[ \t](?-i:-p)(?=[^\s-])|\bcurl\b[^\r\n]{0,200}?[ \t](?:-u|--user)[ \t]+[^\s:\"']+:|(?:^|[ \t])--(?:password|passwd|passphrase|token|api-key|apikey|secret|client-secret|access-token|auth-token)[ \t]+))[^\s\"']+)re");
    // Credentials in prose: "my password is X", "the token X" (a value with a digit or an
    // underscore there, so that "the token limit" stays).
    static const OBXRegex proseCredential(
        R"re((?i)(\b(?:password|passphrase|passcode|passwd|secret|api[ _-]?key|token)[ \t]+(?:is|was)[ \t]*:?[ \t]+(?!(?:not|empty|missing|invalid|incorrect|wrong|required|set|unset|expired|too|the|a|an|being|still|now|null|none|bearer)\b)|\bthe[ \t]+(?:token|password|passphrase|secret|api[ \t]key)[ \t]+(?=[^\s\"'<>,;]{0,200}[0-9_]))[^\s\"'<>,;\[]{4,})re");
    // The rest of a quoted value that the credential-name rule cut at an escaped quote: text that
    // runs on from a replaced value up to a quote that closes a JSON member.
    static const OBXRegex escapedQuoteTail(
        R"re((?m)([:=][ \t]*\[REDACTED\])(?:[^\"\\\s\[,;}]|\\\S)+\"(?=[ \t]*(?:[,}\]]|$)))re");
    // User information in a URL of any scheme: the authority runs from "//" to the first "/", "?"
    // or "#" (a JSON-escaped "\/" too), and its last "@" ends the user information.
    static const OBXRegex urlUserInformation(
        R"re((?i)(\b[a-z][a-z0-9+.-]{0,30}:(?:\\?/){2})[^\s/\\?#\"'<>]{0,512}@)re");
    // A credential spread over a JSON name/value pair: {"name":"X-Api-Key","value":"..."}.
    static const OBXRegex namedValuePair(
        R"re((?i)(\"(?:name|key|header)\"[ \t]*:[ \t]*\"[^\"\r\n]{0,64}(?:key|token|secret|password|passwd|authorization|cookie|credential)[^\"\r\n]{0,64}\"[ \t]*,[ \t]*\"value\"[ \t]*:[ \t]*)\"(?:[^\"\\\r\n]|\\.)*\"?)re");
    static const OBXRegex valueNamePair(
        R"re((?i)(\"value\"[ \t]*:[ \t]*)\"(?:[^\"\\\r\n]|\\.){0,4096}\"([ \t]*,[ \t]*\"(?:name|key|header)\"[ \t]*:[ \t]*\"[^\"\r\n]{0,64}(?:key|token|secret|password|passwd|authorization|cookie|credential)[^\"\r\n]{0,64}\"))re");

    static constexpr std::u16string_view bearerWords[] = { u"bearer" };
    static constexpr std::u16string_view credentialNameWords[]
        = { u"key", u"authorization", u"token", u"password", u"secret", u"credential" };
    static constexpr std::u16string_view providerKeyWords[] = { u"sk-" };
    static constexpr std::u16string_view urlWords[] = { u"http" };
    static constexpr std::u16string_view queryWords[] = { u"key", u"token", u"password", u"secret" };
    static constexpr std::u16string_view headerWords[] = { u"authorization" };
    static constexpr std::u16string_view cookieWords[] = { u"cookie" };
    static constexpr std::u16string_view furtherNameWords[]
        = { u"token", u"secret", u"key", u"credential", u"passwd", u"password", u"passphrase" };
    static constexpr std::u16string_view toolWords[] = { u"sshpass", u"mysql", u"curl", u"--" };
    static constexpr std::u16string_view proseWords[]
        = { u"password", u"passphrase", u"passcode", u"passwd", u"secret", u"key", u"token" };
    static constexpr std::u16string_view redactedWords[] = { u"[redacted]" };
    static constexpr std::u16string_view schemeWords[] = { u"://", u":\\/" };
    static constexpr std::u16string_view pairWords[] = { u"\"value\"" };
    static const std::array<CredentialRule, credentialRuleCount> rules { {
        { bearerCredential, "Bearer [REDACTED]", bearerWords },
        { credentialNamedValue, "$1[REDACTED]", credentialNameWords },
        { providerSecretKey, "[REDACTED_KEY]", providerKeyWords },
        { urlPassword, "$1[REDACTED]@", urlWords },
        { credentialQueryParameter, "$1[REDACTED]", queryWords },
        { credentialHeader, "$1[REDACTED]", headerWords },
        { cookieHeader, "$1[REDACTED]", cookieWords },
        { furtherCredentialName, "$1[REDACTED]", furtherNameWords },
        { escapedQuoteTail, "$1", redactedWords },
        { credentialElement, "$1[REDACTED]", furtherNameWords },
        { toolCredential, "$1[REDACTED]", toolWords },
        { proseCredential, "$1[REDACTED]", proseWords },
        { urlUserInformation, "$1[REDACTED]@", schemeWords },
        { namedValuePair, "$1[REDACTED]", pairWords },
        { valueNamePair, "$1[REDACTED]$2", pairWords },
    } };
    return rules;
}

icu::UnicodeString redactCredentialsUnicode(const icu::UnicodeString& text) noexcept
{
    return redactUntilStable(text, nullptr);
}

std::string redactCredentials(std::string_view text) noexcept
{
    try {
        return toUTF8OrWithheld(redactCredentialsUnicode(OBXUnicode::fromUTF8(text)));
    } catch (...) {
        return "[REDACTED]";
    }
}

icu::UnicodeString redactUnicode(const icu::UnicodeString& text, std::string_view home) noexcept
{
    try {
        return redactUntilStable(text, &homeSpellings(home));
    } catch (...) {
        return withheldText();
    }
}

std::string redact(std::string_view text, const std::optional<std::string>& home) noexcept
{
    try {
        return toUTF8OrWithheld(
            redactUnicode(OBXUnicode::fromUTF8(text), home ? std::string_view(*home) : std::string_view()));
    } catch (...) {
        return "[REDACTED]";
    }
}

std::optional<std::string> identifier(const Json* value) noexcept
{
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    // Only ASCII passes the pattern, where bytes and characters agree, so the byte count decides.
    if (text.size() > maximumIdentifierLength)
        return std::nullopt;
    try {
        const icu::UnicodeString unicode = OBXUnicode::fromUTF8(text);
        if (!isIdentifierText(unicode))
            return std::nullopt;
        return toUTF8OrWithheld(redactCredentialsUnicode(unicode));
    } catch (...) {
        return std::nullopt;
    }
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
