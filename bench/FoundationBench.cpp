// The command runner's overhead against a plain fork-exec-wait, and an append to a
// JSON-lines file near its size bound.
#include "core/platform/Command.hpp"
#include "core/support/JsonLines.hpp"
#include "core/support/SafeIO.hpp"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

void runnerTrue(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXCommand::run("/bin/true", {}, 3));
}
BENCHMARK(runnerTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);

void plainForkExecWaitTrue(benchmark::State& state)
{
    char* argv[] = { const_cast<char*>("/bin/true"), nullptr };
    for (auto _ : state) {
        pid_t pid = -1;
        posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(plainForkExecWaitTrue)->UseRealTime()->Unit(benchmark::kMicrosecond);

void appendNearBound(benchmark::State& state)
{
    const auto root = std::filesystem::temp_directory_path() / "obx-bench-append";
    std::filesystem::create_directories(root);
    const auto file = root / "collection-timeline.jsonl";
    const Json record { { "observedAt", "2026-03-04T05:06:07Z" }, { "sample", 1234 }, { "utcOffsetSeconds", 3600 } };
    const std::string line = OBXJson::compact(record) + "\n";
    std::string start;
    while (start.size() + line.size() < 1'999'000)
        start += line;
    for (auto _ : state) {
        state.PauseTiming();
        OBXSafeIO::write(start, file);
        state.ResumeTiming();
        if (auto content = OBXJsonLines::appended(file, root, record, 2'000'000))
            OBXSafeIO::write(*content, file);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(appendNearBound)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
