// Saved prompt collection at its limits (PromptHome.hpp). Packaging with and without opt-in over
// the same home; the difference between the two is the saved-prompt step (it also adds zipping the 100 kept records).
// The single-line benchmarks show where that time goes.
//
// Usage: obx_prompt_bench [Google Benchmark flags]

#include "PromptHome.hpp"
#include "SealedStore.hpp"
#include "TestSupport.hpp"
#include "core/collection/session/Session.hpp"
#include "core/privacy/PromptReader.hpp"
#include "core/privacy/PromptSanitiser.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using OBXPromptHome::largeRecord;
using PromptHome = OBXPromptHome::Home;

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

// What collection does with every store line: open it, Base64 and AES-GCM, without parsing.
void BM_OpenLargeLine(benchmark::State& state)
{
    const auto key = OBXSealedStore::testKey();
    const std::string line = OBXSealedStore::sealedLine(largeRecord(OBXTimeText::now(), 1).dump(), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPromptReader::openLine(line, key));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_OpenLargeLine)->Unit(benchmark::kMicrosecond);

void BM_SanitiseLargeRecord(benchmark::State& state)
{
    const Json record = largeRecord(OBXTimeText::now(), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPrivacy::sanitizedPromptRecord(record, "/home/user"));
}
BENCHMARK(BM_SanitiseLargeRecord)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
