#include "core/collection/session/PackageFields.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/privacy/RecordVocabulary.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace OBXPackageFields {
namespace shapes {

using Values = std::span<const std::string_view>;

constexpr FieldRule text(std::string_view key, TextClass kind, Presence presence = Presence::optional)
{
    return { key, ValueType::string, presence, kind };
}
constexpr FieldRule oneOf(std::string_view key, Values values, Presence presence = Presence::optional)
{
    return { key, ValueType::string, presence, TextClass::enumeration, values };
}
constexpr FieldRule integer(std::string_view key, Presence presence = Presence::optional)
{
    return { key, ValueType::integer, presence };
}
constexpr FieldRule number(std::string_view key, Presence presence = Presence::optional)
{
    return { key, ValueType::number, presence };
}
constexpr FieldRule flag(std::string_view key, Presence presence = Presence::optional)
{
    return { key, ValueType::boolean, presence };
}
constexpr FieldRule object(std::string_view key, const RecordShape& shape, Presence presence = Presence::optional)
{
    return { key, ValueType::object, presence, TextClass::free, {}, &shape };
}
constexpr FieldRule objects(std::string_view key, const RecordShape& shape, Presence presence = Presence::required)
{
    return { key, ValueType::array, presence, TextClass::free, {}, &shape, ValueType::object };
}
constexpr FieldRule strings(std::string_view key, TextClass kind, Presence presence = Presence::required)
{
    return { key, ValueType::array, presence, kind, {}, nullptr, ValueType::string };
}

constexpr auto required = Presence::required;

template <std::size_t First, std::size_t Second>
constexpr std::array<FieldRule, First + Second> joined(
    const FieldRule (&first)[First], const FieldRule (&second)[Second])
{
    std::array<FieldRule, First + Second> fields {};
    std::copy(std::begin(first), std::end(first), fields.begin());
    std::copy(std::begin(second), std::end(second), fields.begin() + First);
    return fields;
}

using OBXRecordVocabulary::engineMessages;
using OBXRecordVocabulary::launchEvents;
using OBXRecordVocabulary::lifecycleEvents;
constexpr const auto& keywords = OBXRecordVocabulary::logKeywords;
constexpr const auto& engines = OBXRecordVocabulary::lifecycleEngines;
constexpr const auto& modes = OBXRecordVocabulary::engineModes;
constexpr const auto& permissions = OBXRecordVocabulary::enginePermissions;
constexpr const auto& decisions = OBXRecordVocabulary::engineDecisions;
constexpr std::string_view coverageStates[] = { "observed", "no_matching_events", "unavailable" };
constexpr std::string_view streamOutcomes[] = { "completed", "interrupted", "upstream_error" };
constexpr std::string_view requestPaths[] = { "/v1/messages", "/v1/chat/completions", "/v1/models" };
constexpr std::string_view markerEvents[] = { "user_marked_stop" };
constexpr std::string_view lifecycleClass[] = { "agent_lifecycle" };
constexpr std::string_view keywordClass[] = { "keyword_summary" };
constexpr std::string_view engineClass[] = { "engine_log" };
constexpr std::string_view formats[] = { "cvdiag" };
constexpr std::string_view containers[] = { "ZIP" };
constexpr std::string_view encodings[] = { "utf8" };
constexpr std::string_view omittedTexts[]
    = { "Binary content is not included by this collector.", "binary attachment" };

extern const RecordShape metadata;
constexpr FieldRule metadataFields[] = {
    text("model", TextClass::identifier),
    text("requestedModel", TextClass::identifier),
    text("providerIdentifier", TextClass::identifier),
    text("provider", TextClass::identifier),
    text("source", TextClass::identifier),
    text("sessionID", TextClass::identifier),
    text("role", TextClass::identifier),
    text("promptCachingMode", TextClass::identifier),
    text("promptCacheStrategy", TextClass::identifier),
    text("translationMode", TextClass::identifier),
    text("preferredModel", TextClass::identifier),
    text("upstreamProvider", TextClass::identifier),
    text("anthropicTranslatorMode", TextClass::identifier),
    text("modelID", TextClass::identifier),
    text("providerID", TextClass::identifier),
    text("upstreamLabel", TextClass::identifier),
    text("id", TextClass::identifier),
    oneOf("streamOutcome", streamOutcomes),
    number("promptTokens"),
    number("completionTokens"),
    number("promptCacheHitTokens"),
    number("promptCacheMissTokens"),
    number("promptCacheWriteTokens"),
    number("durationSeconds"),
    number("port"),
    number("contextLength"),
    number("maximumOutputTokens"),
    number("requestCount"),
    number("statusCode"),
    flag("wasStreaming"),
    flag("contextCompactionEnabled"),
    flag("promptCacheApplied"),
    flag("requiresAuth"),
    flag("enabled"),
    flag("recordInputs"),
    flag("recordOutputs"),
    flag("cliEnabled"),
    text("timestamp", TextClass::timestamp),
    text("startedAt", TextClass::timestamp),
    text("endedAt", TextClass::timestamp),
    oneOf("path", requestPaths),
    text("upstreamAPIBaseURL", TextClass::endpoint),
    text("upstreamAPIBase", TextClass::endpoint),
    text("upstreamBaseURL", TextClass::endpoint),
    text("upstreamURL", TextClass::endpoint),
    object("record", metadata),
    object("modelMetadata", metadata),
};
constexpr RecordShape metadata { metadataFields };

// A usage row: the allow-listed line plus its hashed session.
constexpr FieldRule usageExtras[] = { text("captureSessionID", TextClass::hash) };
constexpr auto usageFields = joined(metadataFields, usageExtras);
constexpr RecordShape usageRow { usageFields };

constexpr FieldRule promptSideFields[] = {
    oneOf("encoding", encodings),
    text("text", TextClass::free),
    flag("truncatedByCollector"),
    oneOf("omitted", omittedTexts),
};
constexpr RecordShape promptSide { promptSideFields };

constexpr FieldRule promptExtras[] = {
    object("input", promptSide),
    object("output", promptSide),
    flag("outputTruncated"),
};
constexpr auto promptFields = joined(metadataFields, promptExtras);
constexpr RecordShape promptRecord { promptFields };

constexpr FieldRule limitFields[] = {
    integer("recentMetadataHours", required),
    integer("metadataRowsPerStore", required),
    integer("promptRecords", required),
    integer("promptBodyCharactersPerSide", required),
    integer("logTailBytesPerFile", required),
};
constexpr RecordShape limits { limitFields };

constexpr FieldRule manifestFields[] = {
    integer("schemaVersion", required),
    text("utilityVersion", TextClass::identifier, required),
    text("utilityBuild", TextClass::identifier, required),
    text("collectionID", TextClass::identifier, required),
    text("startedAt", TextClass::timestamp, required),
    text("endedAt", TextClass::timestamp, required),
    text("timezone", TextClass::identifier, required),
    integer("utcOffsetSeconds", required),
    flag("collectPromptsConsent", required),
    flag("consentPersisted", required),
    flag("corvantideSettingsChanged", required),
    oneOf("format", formats, required),
    oneOf("container", containers, required),
    text("sharingContact", TextClass::identifier, required),
    integer("promptRecordCount", required),
    text("promptStatus", TextClass::free, required),
    integer("samples", required),
    strings("includedFiles", TextClass::fileName),
    strings("unavailableSources", TextClass::fileName),
    object("limits", limits, required),
    strings("privacy", TextClass::free),
    text("evidenceBoundary", TextClass::free, required),
};
constexpr RecordShape manifest { manifestFields };

constexpr FieldRule sampleFields[] = {
    text("observedAt", TextClass::timestamp, required),
    integer("sample", required),
    integer("utcOffsetSeconds", required),
};
constexpr RecordShape sampleRecord { sampleFields };

constexpr FieldRule markerFields[] = {
    oneOf("event", markerEvents, required),
    text("observedAt", TextClass::timestamp, required),
    integer("utcOffsetSeconds", required),
};
constexpr RecordShape markerRecord { markerFields };

constexpr FieldRule installedVersionFields[] = {
    text("application", TextClass::shortText, required),
    text("CFBundleShortVersionString", TextClass::identifier),
    text("CFBundleVersion", TextClass::identifier),
    text("DTXcodeBuild", TextClass::identifier),
};
constexpr RecordShape installedVersion { installedVersionFields };

constexpr FieldRule verificationFields[] = {
    text("path", TextClass::shortText, required),
    text("version", TextClass::shortText, required),
    text("build", TextClass::shortText, required),
    flag("signatureAndNotarizationVerified", required),
    text("checkedAt", TextClass::checkTime, required),
};
constexpr RecordShape verification { verificationFields };

constexpr FieldRule systemFields[] = {
    text("observedAt", TextClass::timestamp, required),
    text("timezone", TextClass::identifier, required),
    integer("utcOffsetSeconds", required),
    text("macOS", TextClass::shortText, required),
    integer("logicalProcessors", required),
    integer("memoryBytes", required),
    text("hardwareModel", TextClass::shortText, required),
    text("architecture", TextClass::identifier, required),
    objects("installedVersions", installedVersion),
    objects("verifiedInstallationChecks", verification),
};
constexpr RecordShape systemDocument { systemFields };

constexpr FieldRule processFields[] = {
    integer("pid", required),
    integer("parentPID", required),
    text("elapsed", TextClass::elapsed, required),
    text("executable", TextClass::processName, required),
};
constexpr RecordShape process { processFields };

constexpr FieldRule ownedProcessFields[] = {
    integer("pid", required),
    integer("parentPID", required),
    text("executable", TextClass::processName, required),
};
constexpr RecordShape ownedProcess { ownedProcessFields };

constexpr FieldRule listenerFields[] = {
    text("executable", TextClass::processName, required),
    integer("pid", required),
    integer("port", required),
};
constexpr RecordShape listener { listenerFields };

constexpr FieldRule processesFields[] = { integer("commandStatus", required), objects("processes", process) };
constexpr RecordShape processesDocument { processesFields };

constexpr FieldRule listenersFields[] = { integer("commandStatus", required), objects("listeners", listener) };
constexpr RecordShape listenersDocument { listenersFields };

constexpr FieldRule ownershipFields[] = {
    text("observedAt", TextClass::timestamp, required),
    integer("processStatus", required),
    integer("listenerStatus", required),
    objects("processes", ownedProcess),
    objects("listeners", listener),
};
constexpr RecordShape ownershipRecord { ownershipFields };

constexpr FieldRule runtimeFields[] = {
    text("engine", TextClass::identifier),
    text("engineVersion", TextClass::identifier),
    text("architecture", TextClass::identifier),
};
constexpr RecordShape runtimeDocument { runtimeFields };

constexpr FieldRule launchFields[] = {
    integer("schemaVersion", required),
    oneOf("event", launchEvents, required),
    text("loggedTime", TextClass::timestamp, required),
    integer("port"),
};
constexpr RecordShape launchRecord { launchFields };

constexpr FieldRule keywordFields[] = {
    oneOf("classification", keywordClass, required),
    oneOf("event", keywords, required),
    text("loggedTime", TextClass::logTime),
    number("waited"),
    number("total"),
    number("keepalives"),
    number("status"),
    number("duration"),
    number("elapsed"),
    number("elapsedSeconds"),
};
constexpr RecordShape keywordRecord { keywordFields };

constexpr FieldRule lifecycleFields[] = {
    integer("schemaVersion", required),
    oneOf("classification", lifecycleClass, required),
    oneOf("event", lifecycleEvents, required),
    text("loggedTime", TextClass::timestamp, required),
    text("sessionID", TextClass::hash, required),
    text("correlationID", TextClass::hash, required),
    oneOf("engine", engines),
    integer("port"),
};
constexpr RecordShape lifecycleRecord { lifecycleFields };

constexpr FieldRule lastActivity[] = { text("lastActivityAt", TextClass::timestamp) };
constexpr auto openWaitFields = joined(lifecycleFields, lastActivity);
constexpr RecordShape openWait { openWaitFields };

constexpr FieldRule engineLogFields[] = {
    integer("schemaVersion", required),
    oneOf("classification", engineClass, required),
    oneOf("event", engineMessages, required),
    text("loggedTime", TextClass::timestamp, required),
    text("agentSession", TextClass::hash),
    oneOf("mode", modes),
    oneOf("permission", permissions),
    oneOf("decision", decisions),
};
constexpr RecordShape engineLogRecord { engineLogFields };

constexpr FieldRule coverageEntryFields[] = {
    text("source", TextClass::fileName, required),
    oneOf("status", coverageStates, required),
    integer("eventCount"),
    flag("tailLimitReached"),
};
constexpr RecordShape coverageEntry { coverageEntryFields };

constexpr FieldRule coverageFields[] = {
    text("observedAt", TextClass::timestamp, required),
    objects("logs", coverageEntry),
};
constexpr RecordShape coverageDocument { coverageFields };

constexpr FieldRule stallFields[] = {
    text("markedAt", TextClass::timestamp, required),
    integer("structuredAgentEventCount", required),
    flag("lifecycleLimitReached", required),
    objects("openObservedWaits", openWait),
    text("interpretation", TextClass::free, required),
};
constexpr RecordShape stallDocument { stallFields };

constexpr std::span<const FieldRule> everyTable[] = { metadataFields, usageFields, promptSideFields, promptFields,
    limitFields, manifestFields, sampleFields, markerFields, installedVersionFields, verificationFields, systemFields,
    processFields, ownedProcessFields, listenerFields, processesFields, listenersFields, ownershipFields, runtimeFields,
    launchFields, keywordFields, openWaitFields, engineLogFields, coverageEntryFields, coverageFields, stallFields };

} // namespace shapes

namespace {

struct NamedKind {
    std::string_view name;
    FileKind kind;
};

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
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return false;
    const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    unsigned position = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
    return error == std::errc() && end == digits.data() + digits.size() && digits.front() != '0' && position >= 2
        && position < 18;
}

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
    if (text.size() < 20 || !isDigits(text.substr(0, 4)) || text[4] != '-' || !isDigits(text.substr(5, 2))
        || text[7] != '-' || !isDigits(text.substr(8, 2)) || text[10] != 'T' || !isDigits(text.substr(11, 2))
        || text[13] != ':' || !isDigits(text.substr(14, 2)) || text[16] != ':' || !isDigits(text.substr(17, 2)))
        return false;
    auto rest = text.substr(19);
    if (rest.starts_with('.')) {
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
    for (const std::string_view marker : { "[REDACTED_KEY]", "[REDACTED]" })
        for (auto at = plain.find(marker); at != std::string::npos; at = plain.find(marker))
            plain.replace(at, marker.size(), "x");
    return plain.size() <= 160 && onlyOf(plain, identifierCharacters);
}

std::size_t characterCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool hasControlCharacters(std::string_view text)
{
    return std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

const std::set<std::string_view>& knownKeys()
{
    static const std::set<std::string_view> keys = [] {
        std::set<std::string_view> all;
        for (const auto table : shapes::everyTable)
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
    return knownKeys().contains(key);
}

} // namespace OBXPackageFields
