// Tests of the metadata allow-list: kept classes and kinds, dropped values, nesting and redaction.
#include "core/privacy/MetadataAllowList.hpp"

#include "core/support/Json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using OBXPrivacy::metadata;

Json reduced(const Json& value)
{
    return metadata(value);
}

TEST(Metadata, KeepsNothingOutsideTheList)
{
    EXPECT_EQ(reduced(Json::object()), Json::object());
    EXPECT_EQ(reduced(Json::parse(R"({"messages":[{"role":"user","content":"hi"}],
        "headers":{"Authorization":"Bearer x","model":"m"}})")),
        Json::object());
    EXPECT_EQ(reduced(Json::array({ 1, 2 })), Json::object());
    EXPECT_EQ(reduced(Json("model")), Json::object());
}

TEST(Metadata, KeepsEachClassWhenTheValueHasTheExpectedKind)
{
    const Json input = Json::parse(R"({
        "model": "gpt-4.1", "provider": "openai", "id": "req_1",
        "streamOutcome": "completed",
        "port": 8080, "durationSeconds": 1.5, "promptTokens": 0, "statusCode": 200,
        "enabled": true, "wasStreaming": false,
        "timestamp": "2025-01-02T03:04:05Z", "startedAt": "2025-01-02T03:04:05+01:00",
        "path": "/v1/messages",
        "upstreamURL": "https://user:pw@api.example.com/v1/messages?key=x",
        "upstreamAPIBase": "http://localhost:4000/internal",
        "prompt": "tell me a secret"
    })");
    const Json expected = Json::parse(R"({
        "model": "gpt-4.1", "provider": "openai", "id": "req_1",
        "streamOutcome": "completed",
        "port": 8080, "durationSeconds": 1.5, "promptTokens": 0, "statusCode": 200,
        "enabled": true, "wasStreaming": false,
        "timestamp": "2025-01-02T03:04:05Z", "startedAt": "2025-01-02T03:04:05+01:00",
        "path": "/v1/messages",
        "upstreamURL": "https://api.example.com/v1/messages",
        "upstreamAPIBase": "http://localhost:4000/%5Bpath-omitted%5D"
    })");
    const Json result = reduced(input);
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(result["durationSeconds"].is_number_float());
    EXPECT_TRUE(result["port"].is_number_integer());
}

struct DroppedCase {
    const char* name;
    const char* key;
    Json value;
};

class MetadataDropTest : public testing::TestWithParam<DroppedCase> { };

TEST_P(MetadataDropTest, DropsValuesOfTheWrongKind)
{
    Json input = Json::object();
    input[GetParam().key] = GetParam().value;
    EXPECT_EQ(reduced(input), Json::object());
}

INSTANTIATE_TEST_SUITE_P(Metadata, MetadataDropTest,
    testing::Values(DroppedCase { "NegativePort", "port", -1 }, DroppedCase { "PortAsText", "port", "8080" },
        DroppedCase { "PortAsBoolean", "port", true },
        DroppedCase { "InfiniteDuration", "durationSeconds", std::numeric_limits<double>::infinity() },
        DroppedCase { "NanTokens", "promptTokens", std::nan("") },
        DroppedCase { "NegativeFraction", "durationSeconds", -0.5 },
        DroppedCase { "NullCount", "requestCount", nullptr }, DroppedCase { "EnabledAsOne", "enabled", 1 },
        DroppedCase { "EnabledAsText", "enabled", "true" }, DroppedCase { "Model161", "model", std::string(161, 'a') },
        DroppedCase { "EmptyModel", "model", "" }, DroppedCase { "ModelWithLineBreak", "model", "a\nb" },
        DroppedCase { "ModelWithTab", "model", "a\tb" }, DroppedCase { "ModelWithQuote", "model", "a\"b" },
        DroppedCase { "ModelWithEquals", "model", "a=b" }, DroppedCase { "ModelNonAscii", "model", "mod\xC3\xA9le" },
        DroppedCase { "ModelAsArray", "model", Json::array({ "m" }) },
        DroppedCase { "TimestampWithFraction", "timestamp", "2025-01-02T03:04:05.123Z" },
        DroppedCase { "BareDate", "timestamp", "2025-01-02" },
        DroppedCase { "TimestampWithoutZone", "endedAt", "2025-01-02T03:04:05" },
        DroppedCase { "PathTrailingSlash", "path", "/v1/messages/" },
        DroppedCase { "PathWithQuery", "path", "/v1/messages?x=1" }, DroppedCase { "OtherPath", "path", "/v2/x" },
        DroppedCase { "OutcomeCapitalised", "streamOutcome", "Completed" },
        DroppedCase { "UrlOtherScheme", "upstreamURL", "ws://example.com/v1" },
        DroppedCase { "UrlWithoutHost", "upstreamBaseURL", "https:/v1" },
        DroppedCase { "RecordAsString", "record", "{\"model\":\"m\"}" },
        DroppedCase { "RecordAsArray", "modelMetadata", Json::array() }),
    [](const testing::TestParamInfo<DroppedCase>& testCase) { return testCase.param.name; });

TEST(Metadata, KeepsBoundaryValues)
{
    const Json input = { { "model", std::string(160, 'a') }, { "promptCacheHitTokens", 0.0 },
        { "contextLength", std::numeric_limits<std::uint64_t>::max() },
        { "maximumOutputTokens", std::numeric_limits<double>::max() } };
    EXPECT_EQ(reduced(input), input);
}

TEST(Metadata, RedactsIdentifiers)
{
    const Json result = reduced({ { "source", "sk-abcdefgh12345678" }, { "upstreamLabel", "Bearer tok123" } });
    EXPECT_EQ(result, (Json { { "source", "[REDACTED_KEY]" }, { "upstreamLabel", "Bearer [REDACTED]" } }));
}

TEST(Metadata, ReducesNestedRecordsAndKeepsThemWhenEmpty)
{
    const Json input = Json::parse(R"({
        "record": {"model": "m", "prompt": "hello", "record": {"port": 1, "text": "x"}},
        "modelMetadata": {"contextLength": 200000, "modelMetadata": {}},
        "other": {"record": {"model": "unreached"}},
        "requestCount": 2
    })");
    const Json expected = Json::parse(R"({
        "record": {"model": "m", "record": {"port": 1}},
        "modelMetadata": {"contextLength": 200000, "modelMetadata": {}},
        "requestCount": 2
    })");
    EXPECT_EQ(reduced(input), expected);
    EXPECT_EQ(reduced(Json { { "record", Json::object() } }), (Json { { "record", Json::object() } }));
}

TEST(Metadata, StopsNestingAtTheBound)
{
    // Built from the inside out so that no step recurses through the whole value.
    constexpr int levels = 50'000;
    Json nested = { { "model", "deepest" } };
    for (int level = 0; level < levels; ++level) {
        Json outer = { { "port", level } };
        outer[level % 2 ? "record" : "modelMetadata"] = std::move(nested);
        nested = std::move(outer);
    }
    const Json result = reduced(nested);

    int depth = 0;
    const Json* current = &result;
    while (true) {
        const auto next = current->find((levels - 1 - depth) % 2 ? "record" : "modelMetadata");
        if (next == current->end())
            break;
        current = &*next;
        ++depth;
    }
    EXPECT_EQ(depth, OBXPrivacy::maximumMetadataNesting);
    EXPECT_EQ(current->size(), 1u); // only its port: the next level is left out
    EXPECT_NO_THROW(OBXJson::compact(result));
}

} // namespace

namespace {

// Found by a long fuzzing run: user information with "@" repeated kept a password.
TEST(Metadata, UserInformationWithRepeatedAtSignsIsRedactedToItsLastAt)
{
    const Json input = Json::parse(
        R"({"upsteamURL":"h","source":"a8p://suse@:pw@+se@:pw@+aoupste@:pw:pw@+se@:pw@+aoupste@:pw@+ao8a4sp://suse@:pw@+ao8a44nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"})");
    const Json result = metadata(input);
    ASSERT_TRUE(result.contains("source"));
    const auto& source = result["source"].get_ref<const std::string&>();
    EXPECT_EQ(source.find("pw"), std::string::npos) << source;
    EXPECT_EQ(source.find("suse"), std::string::npos) << source;
}

} // namespace
