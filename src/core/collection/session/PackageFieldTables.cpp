// The field rules of every record and document in a package, one table per shape.
#include "core/collection/session/PackageFieldTables.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/privacy/RecordVocabulary.hpp"

#include <algorithm>
#include <array>

namespace OBXPackageFields {
namespace shapes {

using Values = std::span<const std::string_view>;

// The braces fill FieldRule by position, here and in the helpers below, so reordering its members
// would break them. Members left out keep their defaults: no listed values and no shape.
constexpr FieldRule text(std::string_view key, TextClass kind, Presence presence = Presence::optional)
{
    return { key, ValueType::string, presence, kind };
}
// The rule keeps a span over the values, not a copy, so the list has to outlive it. fitsText then
// looks for an exact match.
constexpr FieldRule oneOf(std::string_view key, Values values, Presence presence = Presence::optional)
{
    return { key, ValueType::string, presence, TextClass::enumeration, values };
}
// Accepts 3 but not 3.0, because hasType asks for a number stored as an integer.
constexpr FieldRule integer(std::string_view key, Presence presence = Presence::optional)
{
    return { key, ValueType::integer, presence };
}
// Takes whole and fractional values alike, so both 3 and 3.5 pass hasType.
constexpr FieldRule number(std::string_view key, Presence presence = Presence::optional)
{
    return { key, ValueType::number, presence };
}
constexpr FieldRule flag(std::string_view key, Presence presence = Presence::optional)
{
    return { key, ValueType::boolean, presence };
}
// Stores the address of the shape. That lets a table name a shape whose definition comes later, as
// the metadata table does with its own.
constexpr FieldRule object(std::string_view key, const RecordShape& shape, Presence presence = Presence::optional)
{
    return { key, ValueType::object, presence, TextClass::free, {}, &shape };
}
// Arrays default to required, unlike the helpers above, so an optional list has to say so. The
// shape describes each element, not the array itself.
constexpr FieldRule objects(std::string_view key, const RecordShape& shape, Presence presence = Presence::required)
{
    return { key, ValueType::array, presence, TextClass::free, {}, &shape, ValueType::object };
}
// The text class describes each string in the array; the null shape only fills the position before
// the element type.
constexpr FieldRule strings(std::string_view key, TextClass kind, Presence presence = Presence::required)
{
    return { key, ValueType::array, presence, kind, {}, nullptr, ValueType::string };
}

// Shortens the tables. A rule written without it is optional, except for those made by objects and
// strings.
constexpr auto required = Presence::required;

// The arrays are taken by reference so that both lengths are deduced and the sum is known at
// compile time. For a usage row First is 47, Second is 1 and the result holds 48 rules.
template <std::size_t First, std::size_t Second>
constexpr std::array<FieldRule, First + Second> joined(
    const FieldRule (&first)[First], const FieldRule (&second)[Second])
{
    std::array<FieldRule, First + Second> fields {};
    std::copy(std::begin(first), std::end(first), fields.begin());
    // The second block starts at index First, right behind the first one. Keys are not compared,
    // so a key present in both lists would end up with two rules.
    std::copy(std::begin(second), std::end(second), fields.begin() + First);
    return fields;
}

using OBXRecordVocabulary::engineMessages;
using OBXRecordVocabulary::launchEvents;
using OBXRecordVocabulary::lifecycleEvents;
// These names are references into the record vocabulary, not copies, so a value added there is
// accepted by the rules here after a rebuild.
constexpr const auto& keywords = OBXRecordVocabulary::logKeywords;
constexpr const auto& engines = OBXRecordVocabulary::lifecycleEngines;
constexpr const auto& modes = OBXRecordVocabulary::engineModes;
constexpr const auto& permissions = OBXRecordVocabulary::enginePermissions;
constexpr const auto& decisions = OBXRecordVocabulary::engineDecisions;
constexpr std::string_view coverageStates[] = { "observed", "no_matching_events", "unavailable" };
constexpr std::string_view streamOutcomes[] = { "completed", "interrupted", "upstream_error" };
constexpr std::string_view requestPaths[] = { "/v1/messages", "/v1/chat/completions", "/v1/models" };
constexpr std::string_view markerEvents[] = { "user_marked_stop" };
// A list of one value pins a field to that constant. shapeOf compares against the lifecycle and
// engine strings literally, so renaming either classification means changing both places.
constexpr std::string_view lifecycleClass[] = { "agent_lifecycle" };
constexpr std::string_view keywordClass[] = { "keyword_summary" };
constexpr std::string_view engineClass[] = { "engine_log" };
constexpr std::string_view formats[] = { "cvdiag" };
constexpr std::string_view containers[] = { "ZIP" };
constexpr std::string_view encodings[] = { "utf8" };
constexpr std::string_view omittedTexts[]
    = { "Binary content is not included by this collector.", "binary attachment" };

// Every rule here is optional, so a record may carry any subset of these keys. The last two rules
// point back to this same shape, which lets metadata nest to any depth; code that walks the shapes
// must follow the data, since following the shapes alone would never end.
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
// The extern declaration in the header gives this constant external linkage, which a constexpr
// object at namespace scope otherwise lacks, and lets the table above refer to it early. Without
// that include PackageFields.cpp could not link to it. Shapes the header does not name stay local.
constexpr RecordShape metadata { metadataFields };

// A usage row: the allow-listed line plus its hashed session.
constexpr FieldRule usageExtras[] = { text("captureSessionID", TextClass::hash) };
// A usage row keeps sessionID as a plain identifier from the metadata rules and adds
// captureSessionID as a hash, so the two keys are held to different classes.
constexpr auto usageFields = joined(metadataFields, usageExtras);
constexpr RecordShape usageRow { usageFields };

// No rule here is required, so the table does not insist on either a text or an omission note. The
// text is of the free class, which means fitsText accepts any prompt body.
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
// Comes to 50 rules: the 47 for metadata plus the two sides and the truncation flag.
constexpr auto promptFields = joined(metadataFields, promptExtras);
constexpr RecordShape promptRecord { promptFields };

// writeManifest fills these five values from the package layout constants, so a new limit needs a
// rule here and an entry there.
constexpr FieldRule limitFields[] = {
    integer("recentMetadataHours", required),
    integer("metadataRowsPerStore", required),
    integer("promptRecords", required),
    integer("promptBodyCharactersPerSide", required),
    integer("logTailBytesPerFile", required),
};
constexpr RecordShape limits { limitFields };

// Matches the object built in writeManifest key by key, and every key is required, so the two must
// change together. sharingContact is an identifier, which limits the support contact to 160 bytes
// of the characters that isIdentifier admits.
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

// Has no event key, and that absence is how shapeOf tells a sample from a marker in the timeline
// they share.
constexpr FieldRule sampleFields[] = {
    text("observedAt", TextClass::timestamp, required),
    integer("sample", required),
    integer("utcOffsetSeconds", required),
};
constexpr RecordShape sampleRecord { sampleFields };

// The presence of event selects this shape; its value is then limited to the one listed marker.
constexpr FieldRule markerFields[] = {
    oneOf("event", markerEvents, required),
    text("observedAt", TextClass::timestamp, required),
    integer("utcOffsetSeconds", required),
};
constexpr RecordShape markerRecord { markerFields };

// Only the application name is required, so an entry still fits when a bundle lacks some of the
// version keys.
constexpr FieldRule installedVersionFields[] = {
    text("application", TextClass::shortText, required),
    text("CFBundleShortVersionString", TextClass::identifier),
    text("CFBundleVersion", TextClass::identifier),
    text("DTXcodeBuild", TextClass::identifier),
};
constexpr RecordShape installedVersion { installedVersionFields };

// checkedAt has the one class that accepts the words "not checked" where a date would stand.
constexpr FieldRule verificationFields[] = {
    text("path", TextClass::shortText, required),
    text("version", TextClass::shortText, required),
    text("build", TextClass::shortText, required),
    flag("signatureAndNotarizationVerified", required),
    text("checkedAt", TextClass::checkTime, required),
};
constexpr RecordShape verification { verificationFields };

// The two lists at the end are required through the default of objects, so they belong in the
// document even when they are empty.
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

// Here elapsed is text such as 2-01:02:03, while keyword records use the same key for a number. A
// rule therefore has to be looked up through its shape, not by key alone.
constexpr FieldRule processFields[] = {
    integer("pid", required),
    integer("parentPID", required),
    text("elapsed", TextClass::elapsed, required),
    text("executable", TextClass::processName, required),
};
constexpr RecordShape process { processFields };

// A process entry without elapsed, a value that differs from sample to sample even when the
// process stays the same.
constexpr FieldRule ownedProcessFields[] = {
    integer("pid", required),
    integer("parentPID", required),
    text("executable", TextClass::processName, required),
};
constexpr RecordShape ownedProcess { ownedProcessFields };

// Used by both the listeners document and the ownership timeline, so a change here alters both.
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

// Each list has its own status, because an empty list by itself would not tell a failure from a
// result with no entries.
constexpr FieldRule ownershipFields[] = {
    text("observedAt", TextClass::timestamp, required),
    integer("processStatus", required),
    integer("listenerStatus", required),
    objects("processes", ownedProcess),
    objects("listeners", listener),
};
constexpr RecordShape ownershipRecord { ownershipFields };

// With every rule optional, an empty object is a valid runtime document.
constexpr FieldRule runtimeFields[] = {
    text("engine", TextClass::identifier),
    text("engineVersion", TextClass::identifier),
    text("architecture", TextClass::identifier),
};
constexpr RecordShape runtimeDocument { runtimeFields };

// Only port may be absent. As an integer it refuses the fractional values that the metadata rule
// for port would let through.
constexpr FieldRule launchFields[] = {
    integer("schemaVersion", required),
    oneOf("event", launchEvents, required),
    text("loggedTime", TextClass::timestamp, required),
    integer("port"),
};
constexpr RecordShape launchRecord { launchFields };

// The fallback for event files: shapeOf chooses it for any classification it does not compare
// against, and the first rule then rejects whatever is not keyword_summary. loggedTime is optional
// and of the looser log class, unlike the strict timestamps in lifecycle and engine records.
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

// sessionID must be a 64-digit hash here, although the metadata table admits any identifier under
// the same key. The shape serves lifecycle records in event files and in the lifecycle file alike.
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
// An open wait is a lifecycle record with its 8 rules plus an optional time of last activity, 9 in
// all. Changes to the lifecycle table reach the stall summary through this line.
constexpr auto openWaitFields = joined(lifecycleFields, lastActivity);
constexpr RecordShape openWait { openWaitFields };

// The last four keys are optional, so one shape serves messages with and without them; a session
// that is present must be a hash.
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

// Source and status are enough for an entry, so a log can be reported as unavailable without an
// event count.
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

// lifecycleFields is left out because openWaitFields contains all of its rules. The usage and
// prompt tables repeat the metadata rules, which makes no difference to a set of keys. A new table
// has to be added here, or isKnownKey will answer false for keys found only in it.
constexpr std::span<const FieldRule> tables[] = { metadataFields, usageFields, promptSideFields, promptFields,
    limitFields, manifestFields, sampleFields, markerFields, installedVersionFields, verificationFields, systemFields,
    processFields, ownedProcessFields, listenerFields, processesFields, listenersFields, ownershipFields, runtimeFields,
    launchFields, keywordFields, openWaitFields, engineLogFields, coverageEntryFields, coverageFields, stallFields };

// The span refers to static data, so it stays valid after the call.
std::span<const std::span<const FieldRule>> everyTable()
{
    return tables;
}

} // namespace shapes

} // namespace OBXPackageFields
