// The walk of a record along its shape, reporting structure problems and string fields.
#include "inspect/PackageSchema.hpp"

#include <algorithm>

namespace OBXPackageSchema {
namespace {

// Gives the noun phrase that walkValue puts into "The value is not ... .", so each text carries
// its own article. The last return serves a value outside the enumerators.
const char* typeName(ValueType type)
{
    switch (type) {
    case ValueType::string:
        return "a string";
    case ValueType::integer:
        return "an integer";
    case ValueType::number:
        return "a number";
    case ValueType::boolean:
        return "a Boolean";
    case ValueType::object:
        return "an object";
    case ValueType::array:
        return "an array";
    }
    return "a value";
}

void walkValue(const Json& value, const FieldRule& rule, ValueType type, const RecordShape* shape, const KeyPath& path,
    const WalkEvents& events)
{
    // The type is settled first because the steps below rely on it: get_ref on a value that is not
    // a string would throw. A mismatch gives one finding, and nothing beneath that value is
    // walked.
    if (!OBXPackageFields::hasType(value, type)) {
        events.structure("wrong-type", path, std::string("The value is not ") + typeName(type) + ".");
        return;
    }
    if (type == ValueType::string) {
        const auto& text = value.get_ref<const std::string&>();
        // A value outside the enumeration is reported here and still goes on to the string event.
        if (rule.text == TextClass::enumeration && !OBXPackageFields::fitsText(rule, text))
            events.structure("unexpected-value", path, "The value is not one the collector writes here.");
        events.string(rule, path, text);
    } else if (type == ValueType::object && shape) {
        // An object whose rule has no shape is checked for its type alone; its keys are not looked
        // at.
        walk(value, *shape, path, events);
    } else if (type == ValueType::array) {
        // Elements keep the array's rule but are held to `rule.elements` as their type. The path
        // made for each one lives only until the call returns, so a handler has to take text()
        // during the event and not keep the path.
        for (std::size_t index = 0; index < value.size(); ++index)
            walkValue(value[index], rule, rule.elements, rule.shape, path.element(index), events);
    }
}

} // namespace

// Expects an object, which walkValue and the auditor both check before calling. The first pass
// goes from the rules to the keys and finds what is missing or wrong; the second goes from the
// keys to the rules and finds what is unlisted.
void walk(const Json& value, const RecordShape& shape, const KeyPath& path, const WalkEvents& events)
{
    for (const auto& rule : shape.fields) {
        const auto found = value.find(rule.key);
        if (found == value.end()) {
            if (rule.presence == Presence::required)
                events.structure("missing-key", path.member(rule.key), "A key the collector always writes is missing.");
            continue;
        }
        walkValue(*found, rule, rule.type, rule.shape, path.member(rule.key), events);
    }
    // Listed keys count too, so the number is the key's place among all keys of the object: an
    // unlisted third key is "{key 3}" even when the first two are listed.
    std::size_t position = 0;
    for (const auto& item : value.items()) {
        ++position;
        const std::string& key = item.key();
        const bool listed = std::any_of(
            shape.fields.begin(), shape.fields.end(), [&](const FieldRule& rule) { return rule.key == key; });
        if (!listed)
            events.structure("unknown-key", path.memberAt(key, position),
                "The object holds a key the collector never writes there.");
    }
}

std::string element(const std::string& path, std::size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

} // namespace OBXPackageSchema

KeyPath KeyPath::memberAt(std::string_view key, std::size_t position) const
{
    if (OBXPackageFields::isKnownKey(key))
        return member(key);
    // The step holds no key text at all, so text() cannot print it.
    return KeyPath(this, {}, position, Step::position);
}

std::string KeyPath::text() const
{
    // Builds the parent's text first, up to the root: "$", then "$.logs", then "$.logs[2]", then
    // "$.logs[2].status". Every parent must still be alive at this point.
    std::string prefix = parent_ ? parent_->text() : "$";
    switch (step_) {
    case Step::root:
        return "$";
    case Step::member:
        return prefix + "." + std::string(key_);
    case Step::position:
        return prefix + ".{key " + std::to_string(index_) + "}";
    case Step::element:
        return prefix + "[" + std::to_string(index_) + "]";
    }
    return prefix;
}
