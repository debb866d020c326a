// Walking package records against the collector's record shapes, with key paths for findings.
#pragma once

#include "core/collection/session/PackageFields.hpp"
#include "core/support/Json.hpp"

#include <functional>
#include <span>
#include <string>
#include <string_view>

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

struct WalkEvents {
    // A missing key, a key the collector never writes there, a wrong type, a value outside an
    // enumeration: `check` names which, `path` says where.
    std::function<void(std::string_view check, const KeyPath& path, std::string detail)> structure;
    // Every string value found where the shape names a field.
    std::function<void(const FieldRule& rule, const KeyPath& path, const std::string& text)> string;
};

// Walks `value` along `shape`, starting at the key path `path`.
void walk(const Json& value, const RecordShape& shape, const KeyPath& path, const WalkEvents& events);

// "$.includedFiles[2]".
std::string element(const std::string& path, std::size_t index);

} // namespace OBXPackageSchema
