// Redaction, the secret catalogue and the prompt sanitiser over inputs of a kilobyte to megabytes.
#include "core/privacy/PromptSanitiser.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/privacy/SecretCatalogue.hpp"
#include "core/support/Json.hpp"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

// About 1 KB of log-like prose holding a bearer credential and a provider key.
std::string kilobyteWithTwoCredentials()
{
    std::string text = "request to https://api.example.com/v1/messages from /Users/alice/project; "
                       "headers: Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload.signature ";
    while (text.size() < 900)
        text += "the agent streamed a partial response and waited for the next chunk of tokens; ";
    text += "retrying with key sk-proj-0123456789abcdefABCDEF in the environment.";
    return text;
}

void redactKilobyte(benchmark::State& state)
{
    const std::string text = kilobyteWithTwoCredentials();
    const std::optional<std::string> home = "/Users/alice";
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPrivacy::redact(text, home));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(redactKilobyte);

// A chat request body of about 2 MB, nearly all of it one Base64 image.
Json recordWithImageBody()
{
    const std::string image(2'000'000, 'A');
    const Json body = {
        { "model", "claude-sonnet" },
        { "messages",
            Json::array({ { { "role", "user" },
                { "content",
                    Json::array({ { { "type", "text" }, { "text", "What is in this picture? Bearer abc123" } },
                        { { "type", "image_url" },
                            { "image_url", { { "url", "data:image/png;base64," + image } } } } }) } } }) },
    };
    return { { "id", "rec-1" }, { "model", "claude-sonnet" },
        { "input", { { "encoding", "utf8" }, { "text", OBXJson::compact(body) } } },
        { "output", { { "encoding", "utf8" }, { "text", "A cat on a sofa." } } } };
}

void sanitiseTwoMegabyteImageBody(benchmark::State& state)
{
    const Json record = recordWithImageBody();
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPrivacy::sanitizedPromptRecord(record, "/Users/alice"));
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * record["input"]["text"].get_ref<const std::string&>().size()));
}
BENCHMARK(sanitiseTwoMegabyteImageBody)->Unit(benchmark::kMillisecond);

} // namespace

constexpr std::size_t megabyte = 1'000'000;

std::string repeatedTo(std::string_view unit, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += unit;
    text.resize(size);
    return text;
}

// The catalogue engine on a megabyte of ordinary prose and on hostile megabytes: a prefix run, a
// scheme and "@" repeated, nested quotes, a key name repeated. Linear time keeps each within a
// small factor of the ordinary text.
std::string catalogueInput(int shape)
{
    switch (shape) {
    case 0:
        return repeatedTo(
            "the agent streamed a partial response to /v1/messages and waited 1.5 s for tokens; ", megabyte);
    case 1:
        return repeatedTo("sk-ant-api03-", megabyte);
    case 2:
        return repeatedTo("a://b@:c@", megabyte);
    case 3:
        return repeatedTo("{\"auth\": \"\\\"", megabyte);
    case 4:
        return repeatedTo("AKIAAKIAAKIA", megabyte);
    default:
        return repeatedTo("?sig=&token=&X-Amz-Signature=", megabyte);
    }
}

void findSecretsInMegabyte(benchmark::State& state)
{
    const std::string text = catalogueInput(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPrivacy::findSecrets(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// 0 ordinary prose; 1 prefix run; 2 scheme and "@"; 3 nested quotes; 4 key-id prefix; 5 parameters.
BENCHMARK(findSecretsInMegabyte)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The whole redaction, credential rules, catalogue and home, on the same megabytes.
void redactMegabyte(benchmark::State& state)
{
    const std::string text = catalogueInput(static_cast<int>(state.range(0)));
    const std::optional<std::string> home = "/Users/alice";
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPrivacy::redact(text, home));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(redactMegabyte)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
