// The log summary and agent lifecycle filters' cost per line and over one full sample's logs.
#include "core/privacy/AgentLifecycle.hpp"
#include "core/privacy/LogSummary.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int linesPerSet = 2'500;
constexpr int logsPerSample = 18;

std::vector<std::string> timedKeywordLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < linesPerSet; ++i) {
        lines.push_back("2025-01-02T03:04:" + std::to_string(10 + i % 50) + ".678Z [proxy] upstream stream finished id="
            + std::to_string(i) + " status=200 waited=" + std::to_string(i % 7) + ".25 duration=3."
            + std::to_string(i % 10) + "s model=claude-sonnet");
    }
    return lines;
}

std::vector<std::string> plainLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < linesPerSet; ++i) {
        lines.push_back("2025-01-02T03:04:" + std::to_string(10 + i % 50) + ".678Z [proxy] heartbeat ok id="
            + std::to_string(i) + " queue=3 connections=12 bytes=" + std::to_string(i * 37));
    }
    return lines;
}

// What the tail of one product log typically holds: mostly keyword lines of several shapes.
std::vector<std::string> sampleLogLines()
{
    const std::vector<std::string> shapes {
        "2025-01-02T03:04:05.678Z [proxy] REQ POST /v1/messages id=",
        "2025-01-02T03:04:05.678Z [proxy] RESP 200 duration=1.25 total=4096 id=",
        "2025-01-02 03:04:05 stream started model=claude keepalives=3 id=",
        "[agent] request timed out after 30s waited=30 elapsed=31.5 id=",
        "2025-01-02T03:04:05Z ERROR upstream dropped connection status=502 id=",
        "listening on 127.0.0.1:8080 id=",
        "Ünïcödé Stream cancelled by user, status: 499 id=",
    };
    std::vector<std::string> lines;
    for (int i = 0; i < linesPerSet; ++i)
        lines.push_back(shapes[static_cast<std::size_t>(i) % shapes.size()] + std::to_string(i));
    return lines;
}

std::vector<std::string> structuredLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < linesPerSet; ++i) {
        lines.push_back(
            R"({"schemaVersion":1,"event":"stream_activity","sessionID":"3F2504E0-4F89-41D3-9A0C-0305E82C3301",)"
            R"("correlationID":"0123456789abcdef0123456789abcd)"
            + std::to_string(10 + i % 90)
            + R"(","timestamp":"2025-01-02T03:04:05.678+01:00","engine":"gui","port":8080,"model":"claude-sonnet"})");
    }
    return lines;
}

std::vector<std::string> engineLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < linesPerSet; ++i) {
        lines.push_back("INFO  2025-01-02T03:04:05 +12ms service=permission timestamp=2025-01-02T03:04:05Z "
                        "message=asking permission=bash mode=primary action.action=ask session.id=ses_abcdef"
            + std::to_string(100000 + i) + " pattern=git*");
    }
    return lines;
}

void runSummaries(benchmark::State& state, const std::vector<std::string>& lines)
{
    for (auto _ : state) {
        for (const auto& line : lines)
            benchmark::DoNotOptimize(OBXPrivacy::logSummary(line));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

void runLifecycle(benchmark::State& state, const std::vector<std::string>& lines)
{
    const OBXUUID captureID = OBXUUID::random();
    for (auto _ : state) {
        for (const auto& line : lines)
            benchmark::DoNotOptimize(OBXPrivacy::agentLifecycle(line, captureID));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

void BM_LogSummaryKeywordLinesWithTimeAndThreeMeasures(benchmark::State& state)
{
    runSummaries(state, timedKeywordLines());
}

void BM_LogSummaryLinesWithoutKeyword(benchmark::State& state)
{
    runSummaries(state, plainLines());
}

void BM_AgentLifecycleStructuredLines(benchmark::State& state)
{
    runLifecycle(state, structuredLines());
}

void BM_AgentLifecycleEngineLines(benchmark::State& state)
{
    runLifecycle(state, engineLines());
}

// One sample's worth: 18 logs of 2,500 keyword lines each; the time per iteration is the
// CPU cost of summarising the whole sample.
void BM_LogSummaryFullSample(benchmark::State& state)
{
    const auto lines = sampleLogLines();
    for (auto _ : state) {
        for (int log = 0; log < logsPerSample; ++log) {
            for (const auto& line : lines)
                benchmark::DoNotOptimize(OBXPrivacy::logSummary(line));
        }
    }
    state.SetItemsProcessed(state.iterations() * logsPerSample * static_cast<std::int64_t>(lines.size()));
}

} // namespace

BENCHMARK(BM_LogSummaryKeywordLinesWithTimeAndThreeMeasures);
BENCHMARK(BM_LogSummaryLinesWithoutKeyword);
BENCHMARK(BM_AgentLifecycleStructuredLines);
BENCHMARK(BM_AgentLifecycleEngineLines);
BENCHMARK(BM_LogSummaryFullSample)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
