// Feeds arbitrary JSON objects to the metadata allow-list, and arbitrary bytes as a URL to the
// endpoint reduction, and traps when the result holds a key outside the list, a string a
// credential rule would still change, or cannot be written.
#include "PrivacyInvariants.hpp"

#include "core/privacy/Endpoint.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/support/Json.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// This list is separate from the one the collector applies. A key that OBXPrivacy::metadata newly
// keeps must be added here as well, with the array size raised, or the fuzzer traps on correct
// output. A size larger than the number of entries would add empty names and so let an empty key
// pass.
constexpr std::array<std::string_view, 47> allowedKeys {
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
    "streamOutcome",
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
    "wasStreaming",
    "contextCompactionEnabled",
    "promptCacheApplied",
    "requiresAuth",
    "enabled",
    "recordInputs",
    "recordOutputs",
    "cliEnabled",
    "timestamp",
    "startedAt",
    "endedAt",
    "path",
    "upstreamAPIBaseURL",
    "upstreamAPIBase",
    "upstreamBaseURL",
    "upstreamURL",
    "record",
    "modelMetadata",
};

// The same list applies at every level, so {"record":{"model":"x"}} passes with the inner object
// at depth 1. An object exactly at the nesting limit is accepted and one level deeper is not.
// Arrays and nulls fail under any key.
bool onlyAllowedKeys(const Json& object, int depth)
{
    if (depth > OBXPrivacy::maximumMetadataNesting)
        return false;
    for (const auto& [key, value] : object.items()) {
        if (std::ranges::find(allowedKeys, std::string_view(key)) == allowedKeys.end())
            return false;
        if (value.is_array() || value.is_null())
            return false;
        if (value.is_object() && !onlyAllowedKeys(value, depth + 1))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The bytes become a JSON string without a UTF-8 check, so the reduction also meets malformed
    // text. Returning nothing is fine; a returned endpoint must have lost its query, fragment and
    // backslashes.
    if (const auto reduced = OBXPrivacy::endpoint(Json(std::string(bytes)))) {
        if (PrivacyInvariants::holdsCredential(*reduced) || reduced->find_first_of("#?\\") != std::string::npos)
            __builtin_trap();
    }
    // Bytes that are not a JSON object stop here, having tested only the endpoint reduction.
    const auto input = OBXJson::parseObject(bytes);
    if (!input)
        return 0;
    const Json result = OBXPrivacy::metadata(*input);
    if (!result.is_object() || !onlyAllowedKeys(result, 0) || PrivacyInvariants::firstLeak(result, ""))
        __builtin_trap();
    // Turns an exception from the writer into a trap at this spot.
    try {
        OBXJson::compact(result);
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
