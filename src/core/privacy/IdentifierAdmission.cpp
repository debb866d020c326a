// Decides which identifiers are kept as they are and which stand in the package as their hash.
#include "core/privacy/IdentifierAdmission.hpp"

#include "core/privacy/CorrelationHash.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/privacy/SecretCatalogue.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace OBXPrivacy {
namespace {

// Splits a value into runs of ASCII letters and digits and counts how often each run changes
// character class; that count, or a catalogued secret found in the value, decides whether it is
// hashed. The single-value entry points return the identifier, its hash or nothing. The object
// entry point works in two passes over the reduced metadata: the first hashes identifier fields
// and collects session identifiers, the second replaces those sessions wherever they recur in
// strings. Failures caught on the way yield nothing or an empty object, never the raw value.
constexpr std::size_t minimumRandomRun = 16;

enum class CharacterClass { lower, upper, digit, other };

CharacterClass classOf(char c)
{
    if (c >= 'a' && c <= 'z')
        return CharacterClass::lower;
    if (c >= 'A' && c <= 'Z')
        return CharacterClass::upper;
    if (c >= '0' && c <= '9')
        return CharacterClass::digit;
    return CharacterClass::other;
}

// Letters must share one case: "12ab" and "12AB" pass, "12aB" fails both scans and is judged like
// other text.
bool isHexDigits(std::string_view run)
{
    const bool lower
        = std::ranges::all_of(run, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    const bool upper
        = std::ranges::all_of(run, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
    return lower || upper;
}

// Random text changes class at most characters (about three in five for mixed case and
// digits); names change at word and number boundaries only. Without digits a name in camel
// case still changes at every word, so a third is asked for there.
bool looksRandomRun(std::string_view run)
{
    if (run.size() < minimumRandomRun || isHexDigits(run))
        return false;
    std::size_t changes = 0;
    bool digits = false;
    bool letters = false;
    for (std::size_t index = 0; index < run.size(); ++index) {
        const CharacterClass current = classOf(run[index]);
        digits = digits || current == CharacterClass::digit;
        letters = letters || current != CharacterClass::digit;
        if (index > 0 && classOf(run[index - 1]) != current)
            ++changes;
    }
    if (!letters)
        return false;
    // With digits, a run of 16 needs 4 changes (4 * 4 >= 16); with letters alone it needs 7 (7 * 3
    // = 21 >= 19, while 6 gives 18).
    return digits ? changes * 4 >= run.size() : changes * 3 >= run.size() + 3;
}

// Shorter session identifiers could stand for ordinary words in a text.
constexpr std::size_t minimumReplacedSessionLength = 6;

void admitIn(Json& reduced, const Json& original, const OBXUUID& captureID, int depth,
    std::vector<std::pair<std::string, std::string>>& sessions)
{
    if (!reduced.is_object() || !original.is_object() || depth > maximumMetadataNesting)
        return;
    for (auto& [key, value] : reduced.items()) {
        const auto source = original.find(key);
        if (source == original.end())
            continue;
        if (value.is_object()) {
            admitIn(value, *source, captureID, depth + 1, sessions);
            continue;
        }
        if (!value.is_string() || !source->is_string() || !isIdentifierKey(key))
            continue;
        // The hash is taken from the original text, not from the reduced value, which the
        // allow-list may have altered.
        const auto& text = source->get_ref<const std::string&>();
        // A session identifier is hashed whether or not it looks random; its length decides only
        // whether its other occurrences are replaced too.
        if (key == "sessionID") {
            value = captureSessionID(text, captureID);
            if (text.size() >= minimumReplacedSessionLength)
                sessions.emplace_back(text, value.get<std::string>());
        } else if (needsHashing(text))
            value = correlationHash(text, captureID);
    }
}

// Every string of `value` with each session identifier replaced by its hash.
void replaceSessionsIn(Json& value, const std::vector<std::pair<std::string, std::string>>& sessions, int depth)
{
    if (depth > maximumMetadataNesting + 2)
        return;
    if (value.is_object() || value.is_array()) {
        for (auto& element : value)
            replaceSessionsIn(element, sessions, depth + 1);
        return;
    }
    if (!value.is_string())
        return;
    auto& text = value.get_ref<std::string&>();
    for (const auto& [session, hash] : sessions) {
        // The search resumes behind the inserted hash, so a hash that happens to contain the
        // session text cannot be replaced again without end.
        for (auto at = text.find(session); at != std::string::npos; at = text.find(session, at + hash.size()))
            text.replace(at, session.size(), hash);
    }
}

} // namespace

bool looksRandom(std::string_view value) noexcept
{
    std::size_t start = 0;
    // The extra step at index == size acts as a separator and closes a run that reaches the end of
    // the value.
    for (std::size_t index = 0; index <= value.size(); ++index) {
        if (index < value.size() && classOf(value[index]) != CharacterClass::other)
            continue;
        if (looksRandomRun(value.substr(start, index - start)))
            return true;
        start = index + 1;
    }
    return false;
}

bool needsHashing(std::string_view value) noexcept
{
    return looksRandom(value) || !findSecrets(value).empty();
}

std::optional<std::string> admittedWithoutHash(std::string_view value) noexcept
{
    try {
        return needsHashing(value) ? std::nullopt : identifier(Json(value));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> admittedIdentifier(const Json& value, const OBXUUID& captureID) noexcept
{
    auto accepted = identifier(value);
    if (!accepted)
        return std::nullopt;
    try {
        // get_ref throws when the value is not a string; the handler turns that into no
        // identifier.
        const auto& text = value.get_ref<const std::string&>();
        if (needsHashing(text))
            return correlationHash(text, captureID);
        return accepted;
    } catch (...) {
        return std::nullopt;
    }
}

void admitIdentifiers(Json& reduced, const Json& original, const OBXUUID& captureID) noexcept
{
    try {
        std::vector<std::pair<std::string, std::string>> sessions;
        admitIn(reduced, original, captureID, 0, sessions);
        // This runs after the whole object has been walked, because a text may be visited before
        // the sessionID it repeats.
        if (!sessions.empty())
            replaceSessionsIn(reduced, sessions, 0);
    } catch (...) {
        // An exception can leave some fields admitted and others still raw, so the whole object is
        // dropped.
        reduced = Json::object();
    }
}

} // namespace OBXPrivacy
