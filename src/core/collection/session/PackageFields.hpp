// The kinds of package files and the field rules that say what their records may hold.
#pragma once

#include "core/support/Json.hpp"

#include <span>
#include <string_view>

// What a package file holds, decided by its name alone.
enum class FileKind {
    manifest,
    readMe,
    timeline,
    system,
    processes,
    listeners,
    ownership,
    metadataDocument,
    sessionMetadata,
    agentRuntime,
    launches,
    events,
    coverage,
    lifecycle,
    stallSummary,
    promptOutput,
    unknown,
};

// The records the collector writes, field by field: the JSON type of every value and, for
// strings, the class of text the collector fills in. The collector's tests hold what it writes to
// these tables; obx-inspect holds packages to the types and the audit holds strings to their class.
enum class ValueType { string, integer, number, boolean, object, array };

enum class Presence { optional, required };

enum class TextClass {
    // Fixed sentences, operating-system text, prompt bodies: any text.
    free,
    // What the redaction primitives admit: short, letters, digits and "_.:/@+ -".
    identifier,
    // 64 lowercase hexadecimal digits.
    hash,
    // One of the field's listed values.
    enumeration,
    // An internet date-time.
    timestamp,
    // An internet date-time, or "not checked".
    checkTime,
    // What the log summary copies: a date, "T" or a blank, then digits and signs.
    logTime,
    // The process lister's elapsed time, such as 2-01:02:03.
    elapsed,
    // An executable's name, at most 80 characters.
    processName,
    // A reduced http or https URL.
    endpoint,
    // A package file name or source label.
    fileName,
    // One line of tool or bundle text, or a path.
    shortText,
};

struct RecordShape;

struct FieldRule {
    std::string_view key;
    ValueType type = ValueType::string;
    Presence presence = Presence::optional;
    TextClass text = TextClass::free;
    std::span<const std::string_view> values = {};
    // The shape of an object, or of each object in an array.
    const RecordShape* shape = nullptr;
    // The type of each element of an array.
    ValueType elements = ValueType::object;
};

struct RecordShape {
    std::span<const FieldRule> fields;
};

namespace OBXPackageFields {

// The kind of the package file named `name` (inside the collection folder).
FileKind kindOf(std::string_view name);
bool isJsonLines(FileKind kind);

// The shape of `record` (a whole document, or one line of a JSON-lines file) in a file of
// `kind`; null for the read-me and files the collector does not write.
const RecordShape* shapeOf(FileKind kind, const Json& record);

// Whether `value` is of the JSON type `type`.
bool hasType(const Json& value, ValueType type);

// Whether `text` is the kind of text that `rule` expects.
bool fitsText(const FieldRule& rule, std::string_view text);

// Whether `key` is one the collector writes anywhere.
bool isKnownKey(std::string_view key);

} // namespace OBXPackageFields
