// Tells a package file's kind by its name, finds each record's shape, and checks values' types and text.
#include "core/collection/session/PackageFields.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/readers/LogSources.hpp"
#include "core/collection/session/PackageFieldTables.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace OBXPackageFields {
namespace {

// Sorts package files into kinds by name, picks the record shape for one record, and tests single
// values against one field rule. The kind from kindOf feeds isJsonLines and shapeOf, and the rules
// in the chosen shape feed hasType and fitsText. Nothing here walks a record: each test answers
// for one value, so descending into nested shapes is left to the caller. The only state kept is
// the set of known keys, built on first use and then only read.
struct NamedKind {
    std::string_view name;
    FileKind kind;
};

// Several names may share one kind, as the selection, route and recording settings documents do,
// because a kind stands for a record shape. Names are compared whole, and the first match wins.
constexpr NamedKind fixedNames[] = {
    { OBXPackageLayout::manifest, FileKind::manifest },
    { OBXPackageLayout::readMe, FileKind::readMe },
    { OBXPackageLayout::collectionTimeline, FileKind::timeline },
    { OBXPackageLayout::systemDocument, FileKind::system },
    { OBXPackageLayout::processes, FileKind::processes },
    { OBXPackageLayout::listeners, FileKind::listeners },
    { OBXPackageLayout::ownershipTimeline, FileKind::ownership },
    { OBXPackageLayout::selection, FileKind::metadataDocument },
    { OBXPackageLayout::route, FileKind::metadataDocument },
    { OBXPackageLayout::recordingSettings, FileKind::metadataDocument },
    { OBXPackageLayout::sessionMetadata, FileKind::sessionMetadata },
    { OBXPackageLayout::agentRuntime, FileKind::agentRuntime },
    { OBXPackageLayout::agentLaunches, FileKind::launches },
    { OBXPackageLayout::builtinProxyEvents, FileKind::events },
    { OBXPackageLayout::toolchainEvents, FileKind::events },
    { OBXPackageLayout::guiStreamEvents, FileKind::events },
    { OBXPackageLayout::cliStreamEvents, FileKind::events },
    { OBXPackageLayout::logCoverage, FileKind::coverage },
    { OBXPackageLayout::agentLifecycle, FileKind::lifecycle },
    { OBXPackageLayout::stallSummary, FileKind::stallSummary },
    { OBXPackageLayout::promptOutput, FileKind::promptOutput },
};

// "source-" + a position of the log list (2 to 17) + "-events.jsonl".
bool isNumberedEventsFile(std::string_view name)
{
    constexpr std::string_view prefix = OBXPackageLayout::positionalEventsPrefix;
    constexpr std::string_view suffix = OBXPackageLayout::eventsSuffix;
    // The length test guarantees a character between prefix and suffix, which can overlap on their
    // hyphen: "source-events.jsonl" passes both other tests with 19 characters where the two need
    // 20. Without it the length given to substr would wrap around.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return false;
    const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    unsigned position = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
    // An overflowing number comes back as an error, and the comparison with end refuses trailing
    // characters, as in "3x". Refusing a leading zero leaves one spelling per position: "7"
    // passes, "07" does not.
    return error == std::errc() && end == digits.data() + digits.size() && digits.front() != '0' && position >= 2
        && position < OBXLogSources::maximumLogs;
}

// Returns a view into the record's own string, so the record must outlive it. A missing or
// non-string value gives an empty view, which shapeOf sends to the keyword shape.
std::string_view classification(const Json& record)
{
    const auto found = record.find("classification");
    return found != record.end() && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                       : std::string_view();
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Date, "T", time to the second, an optional fraction, "Z" or an offset.
bool isTimestamp(std::string_view text)
{
    // The least is 19 characters of date and time plus "Z". Testing the size first keeps the fixed
    // positions that follow within the text.
    if (text.size() < 20 || !isDigits(text.substr(0, 4)) || text[4] != '-' || !isDigits(text.substr(5, 2))
        || text[7] != '-' || !isDigits(text.substr(8, 2)) || text[10] != 'T' || !isDigits(text.substr(11, 2))
        || text[13] != ':' || !isDigits(text.substr(14, 2)) || text[16] != ':' || !isDigits(text.substr(17, 2)))
        return false;
    auto rest = text.substr(19);
    if (rest.starts_with('.')) {
        // The result is the length of the point and its digits: 1 means no digit, npos means no
        // zone follows, and above 10 means more than nine digits. ".123Z" gives 4 and leaves "Z".
        const auto digits = rest.find_first_not_of("0123456789", 1);
        if (digits == 1 || digits == std::string_view::npos || digits > 10)
            return false;
        rest = rest.substr(digits);
    }
    if (rest == "Z")
        return true;
    return rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && isDigits(rest.substr(1, 2)) && rest[3] == ':'
        && isDigits(rest.substr(4, 2));
}

bool onlyOf(std::string_view text, std::string_view allowed)
{
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr std::string_view identifierCharacters
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.:/@+ -";

// Redaction may leave its markers inside an admitted identifier.
bool isIdentifier(std::string_view text)
{
    std::string plain(text);
    // Brackets are not identifier characters, so each marker becomes one allowed letter. Removing
    // it instead would leave "[REDACTED]" empty, which onlyOf refuses. The limit of 160 therefore
    // counts a marker as one character.
    for (const std::string_view marker : { "[REDACTED_KEY]", "[REDACTED]" })
        for (auto at = plain.find(marker); at != std::string::npos; at = plain.find(marker))
            plain.replace(at, marker.size(), "x");
    return plain.size() <= 160 && onlyOf(plain, identifierCharacters);
}

// Counts every byte except UTF-8 continuation bytes, which have the form 10xxxxxx. "é" is stored
// as C3 A9 and counts once, so the limits are in characters, not bytes.
std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool hasControlCharacters(std::string_view text)
{
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would fall
    // below 0x20 and any non-ASCII name would be refused.
    return std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

const std::set<std::string_view>& knownKeys()
{
    // Built once, on the first call. The set holds views and not copies, so the key text in the
    // tables must live as long as the program; a key used in several tables is stored once.
    static const std::set<std::string_view> keys = [] {
        std::set<std::string_view> all;
        for (const auto table : shapes::everyTable())
            for (const auto& rule : table)
                all.insert(rule.key);
        return all;
    }();
    return keys;
}

} // namespace

FileKind kindOf(std::string_view name)
{
    for (const auto& fixed : fixedNames)
        if (fixed.name == name)
            return fixed.kind;
    return isNumberedEventsFile(name) ? FileKind::events : FileKind::unknown;
}

bool isJsonLines(FileKind kind)
{
    switch (kind) {
    case FileKind::timeline:
    case FileKind::ownership:
    case FileKind::sessionMetadata:
    case FileKind::launches:
    case FileKind::events:
    case FileKind::lifecycle:
    case FileKind::promptOutput:
        return true;
    // Whole documents end here, as do the read-me and unknown files. A new line-based kind must be
    // listed above, because with a default the compiler does not warn that it is absent.
    default:
        return false;
    }
}

const RecordShape* shapeOf(FileKind kind, const Json& record)
{
    using namespace shapes;
    switch (kind) {
    case FileKind::manifest:
        return &manifest;
    case FileKind::timeline:
        // Marker and sample records share the timeline file, and the presence of "event" alone
        // tells them apart, whatever its value.
        return record.contains("event") ? &markerRecord : &sampleRecord;
    case FileKind::system:
        return &systemDocument;
    case FileKind::processes:
        return &processesDocument;
    case FileKind::listeners:
        return &listenersDocument;
    case FileKind::ownership:
        return &ownershipRecord;
    case FileKind::metadataDocument:
        return &metadata;
    case FileKind::sessionMetadata:
        return &usageRow;
    case FileKind::agentRuntime:
        return &runtimeDocument;
    case FileKind::launches:
        return &launchRecord;
    case FileKind::events: {
        const auto kindOfRecord = classification(record);
        if (kindOfRecord == "agent_lifecycle")
            return &lifecycleRecord;
        return kindOfRecord == "engine_log" ? &engineLogRecord : &keywordRecord;
    }
    case FileKind::coverage:
        return &coverageDocument;
    case FileKind::lifecycle:
        return &lifecycleRecord;
    case FileKind::stallSummary:
        return &stallDocument;
    case FileKind::promptOutput:
        return &promptRecord;
    case FileKind::readMe:
    case FileKind::unknown:
        break;
    }
    return nullptr;
}

bool hasType(const Json& value, ValueType type)
{
    switch (type) {
    case ValueType::string:
        return value.is_string();
    case ValueType::integer:
        // A value written as 3.0 is parsed as floating point and refused here, while the number
        // type takes both 3 and 3.0.
        return value.is_number_integer();
    case ValueType::number:
        return value.is_number();
    case ValueType::boolean:
        return value.is_boolean();
    case ValueType::object:
        return value.is_object();
    case ValueType::array:
        return value.is_array();
    }
    return false;
}

bool fitsText(const FieldRule& rule, std::string_view text)
{
    switch (rule.text) {
    case TextClass::free:
        return true;
    case TextClass::identifier:
        return isIdentifier(text);
    case TextClass::hash:
        return text.size() == 64 && onlyOf(text, "0123456789abcdef");
    case TextClass::enumeration:
        return std::find(rule.values.begin(), rule.values.end(), text) != rule.values.end();
    case TextClass::timestamp:
        return isTimestamp(text);
    case TextClass::checkTime:
        return text == "not checked" || isTimestamp(text);
    case TextClass::logTime:
        // The minimum of 11 makes index 10, the separator after the date, readable. The rest may
        // be empty or hold only the listed signs, so "2024-05-01 12:30:00.5" fits and a trailing
        // word does not.
        return text.size() >= 11 && text.size() <= 40 && isDigits(text.substr(0, 4)) && text[4] == '-'
            && (text[10] == 'T' || text[10] == ' ')
            && text.find_first_not_of("0123456789:.+Z-", 11) == std::string_view::npos;
    case TextClass::elapsed:
        return text.size() <= 16 && onlyOf(text, "0123456789:-");
    case TextClass::processName:
        return characterCount(text) <= 80 && !hasControlCharacters(text);
    case TextClass::endpoint:
        return text.size() <= 512
            && (text.starts_with("http://") || text.starts_with("https://") || text.starts_with("HTTP://")
                || text.starts_with("HTTPS://"))
            && text.find_first_of(" \t\r\n") == std::string_view::npos;
    case TextClass::fileName:
        return text.size() <= 64 && onlyOf(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-");
    case TextClass::shortText:
        return characterCount(text) <= 400 && !hasControlCharacters(text);
    }
    return false;
}

bool isKnownKey(std::string_view key)
{
    // Says only that some table has the key, not that it belongs in the record at hand; that
    // depends on the shape.
    return knownKeys().contains(key);
}

} // namespace OBXPackageFields
