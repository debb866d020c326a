// The metadata allow-list: which keys of a record or its model metadata are kept, and of what kind.
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/Endpoint.hpp"

#include "core/privacy/Redaction.hpp"
#include "core/support/TimeText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace OBXPrivacy {
namespace {

// Copies an allow-listed subset of a JSON record into a new object, so a key that no table names
// does not reach the result. The tables group keys by the kind of value they may hold, and reduce
// walks the tables rather than the input, testing each value it finds. metadata guards the entry
// against non-objects and exceptions, while reduce calls itself for nested objects with a depth
// count. isIdentifierKey reads the same table as reduce, so both agree on which keys are
// identifiers.
constexpr std::array<std::string_view, 17> identifierKeys {
    "model",
    "requestedModel",
    "providerIdentifier",
    "provider",
    "source",
    "sessionID",
    "role",
    "promptCachingMode",
    "promptCacheStrategy",
    "translationMode",
    "preferredModel",
    "upstreamProvider",
    "anthropicTranslatorMode",
    "modelID",
    "providerID",
    "upstreamLabel",
    "id",
};
constexpr std::string_view streamOutcomeKey = "streamOutcome";
constexpr std::array<std::string_view, 3> streamOutcomes { "completed", "interrupted", "upstream_error" };
constexpr std::array<std::string_view, 11> measureKeys {
    "promptTokens",
    "completionTokens",
    "promptCacheHitTokens",
    "promptCacheMissTokens",
    "promptCacheWriteTokens",
    "durationSeconds",
    "port",
    "contextLength",
    "maximumOutputTokens",
    "requestCount",
    "statusCode",
};
constexpr std::array<std::string_view, 8> flagKeys {
    "wasStreaming",
    "contextCompactionEnabled",
    "promptCacheApplied",
    "requiresAuth",
    "enabled",
    "recordInputs",
    "recordOutputs",
    "cliEnabled",
};
constexpr std::array<std::string_view, 3> timeKeys { "timestamp", "startedAt", "endedAt" };
constexpr std::string_view requestPathKey = "path";
// Compared as whole strings: "/v1/models" is kept, while "/v1/models?limit=5" drops the key.
constexpr std::array<std::string_view, 3> requestPaths { "/v1/messages", "/v1/chat/completions", "/v1/models" };
constexpr std::array<std::string_view, 4> endpointKeys {
    "upstreamAPIBaseURL",
    "upstreamAPIBase",
    "upstreamBaseURL",
    "upstreamURL",
};
constexpr std::array<std::string_view, 2> nestedKeys { "record", "modelMetadata" };

// The result points into the JSON value instead of copying it, so it must not outlive `object`.
const std::string* stringMember(const Json& object, std::string_view key)
{
    const Json* value = OBXJson::member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Null counts as no match, which lets callers pass stringMember's result on unchecked.
template <std::size_t Count> bool isOneOf(const std::string* text, const std::array<std::string_view, Count>& choices)
{
    return text && std::ranges::find(choices, std::string_view(*text)) != choices.end();
}

// Finite and not negative; a boolean is not a number here.
bool isMeasure(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_unsigned:
        return true;
    // A signed number can still be positive when the value was built in code rather than parsed,
    // so the sign is tested: 0 passes, -1 does not.
    case Json::value_t::number_integer:
        return value.get<std::int64_t>() >= 0;
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // NaN already fails the comparison with 0; isfinite is needed to turn away positive
        // infinity.
        return std::isfinite(number) && number >= 0;
    }
    default:
        return false;
    }
}

Json reduce(const Json& object, int depth)
{
    Json result = Json::object();
    for (const auto key : identifierKeys) {
        const Json* value = OBXJson::member(object, key);
        if (!value || !value->is_string())
            continue;
        // The stored text is what identifier returns, which has been through credential redaction
        // and may differ from the input. Text over 160 bytes or with a character outside its set
        // leaves the key out.
        if (auto accepted = identifier(value))
            result[std::string(key)] = std::move(*accepted);
    }
    if (const auto* outcome = stringMember(object, streamOutcomeKey); isOneOf(outcome, streamOutcomes))
        result[std::string(streamOutcomeKey)] = *outcome;
    for (const auto key : measureKeys) {
        if (const Json* value = OBXJson::member(object, key); value && isMeasure(*value))
            result[std::string(key)] = *value;
    }
    for (const auto key : flagKeys) {
        if (const Json* value = OBXJson::member(object, key); value && value->is_boolean())
            result[std::string(key)] = *value;
    }
    for (const auto key : timeKeys) {
        // Parsing serves only as a check; the original text is stored, not a normalised time.
        if (const auto* text = stringMember(object, key); text && OBXTimeText::parseInternetDateTime(*text))
            result[std::string(key)] = *text;
    }
    if (const auto* path = stringMember(object, requestPathKey); isOneOf(path, requestPaths))
        result[std::string(requestPathKey)] = *path;
    for (const auto key : endpointKeys) {
        if (auto reduced = endpoint(OBXJson::member(object, key)))
            result[std::string(key)] = std::move(*reduced);
    }
    // The top object has depth 0, so an object at depth 32 still keeps its own plain keys but none
    // of its nested objects.
    if (depth >= maximumMetadataNesting)
        return result;
    for (const auto key : nestedKeys) {
        // A nested object with nothing to keep still appears, as an empty object.
        if (const Json* nested = OBXJson::member(object, key); nested && nested->is_object())
            result[std::string(key)] = reduce(*nested, depth + 1);
    }
    return result;
}

} // namespace

bool isIdentifierKey(std::string_view key) noexcept
{
    return std::ranges::find(identifierKeys, key) != identifierKeys.end();
}

Json metadata(const Json& object) noexcept
{
    try {
        if (!object.is_object())
            return Json::object();
        return reduce(object, 0);
    } catch (...) {
        // An exception leaving a noexcept function would end the program. A partly built result is
        // dropped, so callers see the same empty object as for a non-object.
        return Json::object();
    }
}

} // namespace OBXPrivacy
