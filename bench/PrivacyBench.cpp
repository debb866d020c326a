#include "core/privacy/PromptSanitiser.hpp"
#include "core/privacy/Redaction.hpp"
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

BENCHMARK_MAIN();
