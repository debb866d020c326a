// Reads lifecycle events from log lines: the product's structured objects and the engine's key=value log.
#include "core/privacy/AgentLifecycle.hpp"

#include "core/privacy/CorrelationHash.hpp"
#include "core/privacy/RecordVocabulary.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/privacy/Regex.hpp"
#include "core/privacy/RegexSearch.hpp"
#include "core/support/AsciiCharacters.hpp"
#include "core/support/TimeText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace OBXPrivacy {
namespace {

using OBXRecordVocabulary::engineDecisions;
using OBXRecordVocabulary::engineMessages;
using OBXRecordVocabulary::engineModes;
using OBXRecordVocabulary::enginePermissions;

constexpr std::string_view messagePrefix = "message=";
constexpr std::string_view timestampPrefix = "timestamp=";
constexpr std::size_t correlationIDLength = 32;
constexpr std::int64_t largestPort = 65535;

template <std::size_t Count>
bool isOneOf(std::string_view value, const std::array<std::string_view, Count>& allowed) noexcept
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Relies on the "^" and "$" in the pattern to cover the text; a pattern without them could be
// satisfied by a part of it.
bool wholeMatch(const OBXRegex& regex, std::string_view text)
{
    return OBXRegexSearch::firstMatch(regex, OBXUnicode::fromUTF8(text), 0, 0).has_value();
}

// Null stands for both a missing member and one of another type. The pointer leads into `object`
// and is valid only while that lives unchanged.
const std::string* stringMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return nullptr;
    return &found->get_ref<const std::string&>();
}

// Hexadecimal digits of either case in groups of 8-4-4-4-12 joined by hyphens.
bool isCanonicalUUID(std::string_view text) noexcept
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The hyphens follow groups of 8, 4, 4 and 4 digits: 8, 8 + 5 = 13, 18 and 23.
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? text[i] != '-' : !OBXAscii::isHexDigit(text[i]))
            return false;
    }
    return true;
}

bool isCorrelationID(std::string_view text)
{
    // Being static, the pattern is compiled once, at the first call.
    static const OBXRegex pattern("^[a-f0-9]{32}$");
    // The pattern's "$" would also accept a final line terminator; the identifier is exactly
    // 32 characters.
    return text.size() == correlationIDLength && wholeMatch(pattern, text);
}

bool isEngineSessionID(std::string_view text)
{
    static const OBXRegex pattern("^ses_[A-Za-z0-9]{8,64}$");
    // A match is 12 to 68 ASCII characters, so any other length is refused before the
    // pattern sees an arbitrarily long token.
    static constexpr std::size_t shortest = 12;
    // The prefix "ses_" and 64 characters make 68, as 4 + 8 make 12 above; both bounds must change
    // together with the pattern.
    static constexpr std::size_t longest = 68;
    return text.size() >= shortest && text.size() <= longest && wholeMatch(pattern, text);
}

bool hasSchemaVersionOne(const Json& object)
{
    const auto found = object.find("schemaVersion");
    // The comparison is numeric, so 1.0 passes as well, while the string "1" does not.
    return found != object.end() && found->is_number() && *found == 1;
}

// Any JSON number (integer or floating point, never a boolean) holding a whole port number.
// Every integer of the port range is exact as a double, and no integer outside it rounds
// into it, so one floating-point test serves all number kinds.
std::optional<std::int64_t> portNumber(const Json& value) noexcept
{
    if (!value.is_number())
        return std::nullopt;
    const double port = value.get<double>();
    // 8080.0 passes and becomes 8080; 8080.5 differs from its floor and 65536 is above the range.
    // Port 0 is accepted.
    if (!std::isfinite(port) || std::floor(port) != port || port < 0 || port > static_cast<double>(largestPort))
        return std::nullopt;
    return static_cast<std::int64_t>(port);
}

std::optional<Json> structuredAgentLifecycle(std::string_view line, const OBXUUID& captureID)
{
    const auto object = OBXJson::parseObject(line);
    if (!object || !hasSchemaVersionOne(*object))
        return std::nullopt;
    // Event, session, correlation identifier and timestamp are all required: the first one missing
    // or malformed drops the whole line.
    const std::string* event = stringMember(*object, "event");
    if (!event || !isOneOf(*event, OBXRecordVocabulary::lifecycleEvents))
        return std::nullopt;
    const std::string* sessionID = stringMember(*object, "sessionID");
    if (!sessionID || !isCanonicalUUID(*sessionID))
        return std::nullopt;
    const std::string* correlationID = stringMember(*object, "correlationID");
    if (!correlationID || !isCorrelationID(*correlationID))
        return std::nullopt;
    const std::string* timestamp = stringMember(*object, "timestamp");
    if (!timestamp)
        return std::nullopt;
    const auto loggedTime = OBXTimeText::parseInternetDateTimeWithFraction(*timestamp);
    if (!loggedTime)
        return std::nullopt;

    Json record = Json::object();
    record["schemaVersion"] = 1;
    record["classification"] = "agent_lifecycle";
    record["event"] = *event;
    // The time is written anew from the parsed value, so no text of the original timestamp reaches
    // the record.
    record["loggedTime"] = OBXTimeText::iso8601Milliseconds(*loggedTime);
    record["sessionID"] = captureSessionID(*sessionID, captureID);
    record["correlationID"] = correlationHash(*correlationID, captureID);
    // From here on a bad value costs only its own field: an unlisted engine or an impossible port
    // leaves the record without it.
    if (const std::string* engine = stringMember(*object, "engine");
        engine && isOneOf(*engine, OBXRecordVocabulary::lifecycleEngines))
        record["engine"] = *engine;
    if (const auto port = object->find("port"); port != object->end()) {
        if (const auto number = portNumber(*port))
            record["port"] = *number;
    }
    return record;
}

// Splits at runs of Unicode white space. Bytes that are not valid UTF-8 are never white space
// and stay inside their token.
std::vector<std::string_view> tokens(std::string_view line)
{
    std::vector<std::string_view> result;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int64_t>(line.size());
    // -1 means that no token is open. The views returned point into `line`.
    std::int64_t tokenStart = -1;
    std::int64_t position = 0;
    while (position < length) {
        // U8_NEXT moves `position` past the character, so its first byte is remembered here as the
        // possible start or end of a token. In "a  b" the first blank closes "a" at offset 1, the
        // second changes nothing, and "b" opens at 3.
        const std::int64_t characterStart = position;
        UChar32 character = 0;
        U8_NEXT(bytes, position, length, character);
        const bool space = character >= 0 && u_isUWhiteSpace(character);
        if (space && tokenStart >= 0) {
            result.push_back(line.substr(
                static_cast<std::size_t>(tokenStart), static_cast<std::size_t>(characterStart - tokenStart)));
            tokenStart = -1;
        } else if (!space && tokenStart < 0) {
            tokenStart = characterStart;
        }
    }
    // A line that does not end in white space still has its last token open.
    if (tokenStart >= 0)
        result.push_back(line.substr(static_cast<std::size_t>(tokenStart)));
    return result;
}

void addEngineField(std::string_view token, const OBXUUID& captureID, Json& record)
{
    // Only the first "=" divides, so a value may contain more of them. "mode=" and "=x" are
    // ignored.
    const std::size_t equals = token.find('=');
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == token.size())
        return;
    const auto key = token.substr(0, equals);
    const auto value = token.substr(equals + 1);
    // Keys outside this chain are skipped. If a key occurs twice, the last acceptable value wins,
    // since each assignment replaces the earlier one.
    if (key == "session.id") {
        if (isEngineSessionID(value))
            record["agentSession"] = correlationHash(value, captureID);
    } else if (key == "mode") {
        if (isOneOf(value, engineModes))
            record["mode"] = std::string(value);
    } else if (key == "permission") {
        if (isOneOf(value, enginePermissions))
            record["permission"] = std::string(value);
    } else if (key == "action.action") {
        // The record stores this one under a different name than the log uses.
        if (isOneOf(value, engineDecisions))
            record["decision"] = std::string(value);
    }
}

std::optional<Json> engineLogLifecycle(std::string_view line, const OBXUUID& captureID)
{
    // A line without the text cannot hold a token that begins with it; most lines end here.
    if (line.find(messagePrefix) == std::string_view::npos)
        return std::nullopt;
    const auto parts = tokens(line);
    const auto startsWith = [](std::string_view prefix) {
        return [prefix](std::string_view token) { return token.starts_with(prefix); };
    };
    // The first such token is the message; it divides the line into the part searched for the time
    // and the part searched for fields.
    const auto message = std::find_if(parts.begin(), parts.end(), startsWith(messagePrefix));
    if (message == parts.end())
        return std::nullopt;
    // The search stops at the message, so a "timestamp=" after it is not taken for the time of the
    // line. Finding none returns `message` itself, which the next test relies on.
    const auto timestamp = std::find_if(parts.begin(), message, startsWith(timestampPrefix));
    if (timestamp == message)
        return std::nullopt;
    const auto loggedTime = OBXTimeText::parseInternetDateTime(timestamp->substr(timestampPrefix.size()));
    if (!loggedTime)
        return std::nullopt;
    // Tokens end at white space, so this is only the first word of the message: "message=a b"
    // gives "a". It must equal a listed word exactly.
    const auto event = message->substr(messagePrefix.size());
    if (!isOneOf(event, engineMessages))
        return std::nullopt;

    Json record = Json::object();
    record["schemaVersion"] = 1;
    record["classification"] = "engine_log";
    record["event"] = std::string(event);
    record["loggedTime"] = OBXTimeText::iso8601(*loggedTime);
    // Fields before the message are not read, so a "mode=" there has no effect. The start is valid
    // because `message` is known not to be the end.
    for (auto field = std::next(message); field != parts.end(); ++field)
        addEngineField(*field, captureID, record);
    return record;
}

} // namespace

std::optional<Json> agentLifecycle(std::string_view line, const OBXUUID& captureID) noexcept
{
    // Parsing, matching and building the record can throw, for example when memory runs out;
    // without the handler that would end the program, as the function is noexcept.
    try {
        // The brace must be the very first character. A blank before it sends the line to the
        // engine log reader.
        if (line.starts_with('{'))
            return structuredAgentLifecycle(line, captureID);
        return engineLogLifecycle(line, captureID);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace OBXPrivacy
