// Saved prompt collection at its limits: two stores of 300 lines, every line an eligible record of
// about 50 KB. Packaging with and without opt-in over the same home; the difference between the
// two is the saved-prompt step (it also adds zipping the 100 kept records). The single-line
// benchmarks show where that time goes.
//
// Usage: obx_prompt_bench [Google Benchmark flags]

#include "SealedStore.hpp"
#include "TestSupport.hpp"
#include "collection/OBXSession.hpp"
#include "privacy/OBXPromptReader.hpp"
#include "privacy/PromptSanitiser.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr int linesPerStore = 300;
constexpr std::size_t textBytesPerSide = 25'000;

Json largeRecord(OBXTime stamp, int index)
{
    std::string prompt;
    while (prompt.size() < textBytesPerSide)
        prompt += "Refactor the request handler so that streaming responses close their sockets. ";
    return Json { { "id", "record-" + std::to_string(index) },
        { "timestamp", OBXTimeText::iso8601(std::chrono::floor<std::chrono::seconds>(stamp)) },
        { "sessionID", "KNOWN" }, { "model", "example-model" },
        { "input", { { "encoding", "utf8" }, { "text", prompt } } },
        { "output", { { "encoding", "utf8" }, { "text", prompt } } } };
}

// A product home with the two stores and a usage report that names the product session.
class PromptHome {
public:
    PromptHome()
    {
        const OBXTime now = OBXTimeText::now();
        writeFile(home_.path() / "Library/Application Support/Corvantide/session-report.jsonl",
            Json { { "sessionID", "KNOWN" }, { "timestamp", OBXTimeText::iso8601(now - 1h) } }.dump() + "\n");
        const auto key = OBXSealedStore::testKey();
        int index = 0;
        for (const char* store : { "Library/Application Support/Corvantide/input-output-logging/records.jsonl.enc",
                 ".config/corvantide/input-output-logging/records.jsonl.enc" }) {
            std::string content;
            for (int line = 0; line < linesPerStore; ++line, ++index)
                content += OBXSealedStore::sealedLine(
                               largeRecord(now - 2h + std::chrono::seconds(index), index).dump(), key)
                    + "\n";
            writeFile(home_.path() / store, content);
        }
    }

    const std::filesystem::path& home() const { return home_.path(); }

private:
    TemporaryDirectory home_;
};

void packageOnce(benchmark::State& state, const PromptHome& fixture, bool collectPrompts)
{
    state.PauseTiming();
    TemporaryDirectory temporary;
    TemporaryDirectory downloads;
    auto session = std::make_unique<OBXSession>(
        collectPrompts, fixture.home(), temporary.path(), [] { return std::optional(OBXSealedStore::testKey()); });
    state.ResumeTiming();
    const auto progress = session->package(downloads.path() / "bench.cvdiag");
    if (collectPrompts && progress.savedPromptCount != 100)
        state.SkipWithError("the stores did not yield 100 records");
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
}

void BM_PackageWithSavedPrompts(benchmark::State& state)
{
    const PromptHome fixture;
    for (auto _ : state)
        packageOnce(state, fixture, true);
}
BENCHMARK(BM_PackageWithSavedPrompts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(10);

void BM_PackageWithoutSavedPrompts(benchmark::State& state)
{
    const PromptHome fixture;
    for (auto _ : state)
        packageOnce(state, fixture, false);
}
BENCHMARK(BM_PackageWithoutSavedPrompts)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(10);

void BM_DecryptLargeLine(benchmark::State& state)
{
    const auto key = OBXSealedStore::testKey();
    const std::string line = OBXSealedStore::sealedLine(largeRecord(OBXTimeText::now(), 1).dump(), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPromptReader::decrypt(line, key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_DecryptLargeLine)->Unit(benchmark::kMicrosecond);

void BM_SanitiseLargeRecord(benchmark::State& state)
{
    const Json record = largeRecord(OBXTimeText::now(), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPrivacy::sanitizedPromptRecord(record, "/home/user"));
}
BENCHMARK(BM_SanitiseLargeRecord)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
