#pragma once

#include "core/support/Json.hpp"
#include "inspect/PackageContents.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>

// The records the collector writes, field by field: the JSON type of every value and, for
// strings, the kind of text the collector fills in. The checks hold packages to the types; the
// audit holds strings to their kind of text.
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

// Where a value lies in its record, as "$.logs[2].status". Built step by step along a walk and
// turned into text only when a finding needs it; each step refers to its parent, which must
// outlive it.
class KeyPath {
public:
    KeyPath() = default;

    KeyPath member(std::string_view key) const { return KeyPath(this, key, 0, Step::member); }
    // A key outside the collector's vocabulary is package text and is named by its 1-based
    // position among its object's keys, as "{key 3}".
    KeyPath memberAt(std::string_view key, std::size_t position) const;
    KeyPath element(std::size_t index) const { return KeyPath(this, {}, index, Step::element); }

    std::string text() const;

private:
    enum class Step { root, member, position, element };
    KeyPath(const KeyPath* parent, std::string_view key, std::size_t index, Step step)
        : parent_(parent)
        , key_(key)
        , index_(index)
        , step_(step)
    { }

    const KeyPath* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    Step step_ = Step::root;
};

namespace OBXPackageSchema {

// The shape of `record` (a whole document, or one line of a JSON-lines file) in a file of
// `kind`; null for the read-me and files the collector does not write.
const RecordShape* shapeOf(FileKind kind, const Json& record);

// Whether `text` is the kind of text that `rule` expects.
bool fitsText(const FieldRule& rule, std::string_view text);

struct WalkEvents {
    // A missing key, a key the collector never writes there, a wrong type, a value outside an
    // enumeration: `check` names which, `path` says where.
    std::function<void(std::string_view check, const KeyPath& path, std::string detail)> structure;
    // Every string value found where the shape names a field.
    std::function<void(const FieldRule& rule, const KeyPath& path, const std::string& text)> string;
};

// Walks `value` along `shape`, starting at the key path `path`.
void walk(const Json& value, const RecordShape& shape, const KeyPath& path, const WalkEvents& events);

// Whether `key` is one the collector writes anywhere.
bool isKnownKey(std::string_view key);

// "$.includedFiles[2]".
std::string element(const std::string& path, std::size_t index);

} // namespace OBXPackageSchema
