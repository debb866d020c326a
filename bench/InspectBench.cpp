// obx-inspect over a full-limits package that the collector wrote: reading it in memory with its
// checks, and writing the HTML report, as one run of `obx-inspect --html` does. The target is
// under 200 ms of CPU for both together. The audit is measured on its own and within a whole
// `--audit` run.
//
// Usage: obx_inspect_bench [Google Benchmark flags]

#include "FixturePackage.hpp"
#include "TestSupport.hpp"
#include "core/support/SafeIO.hpp"
#include "inspect/HtmlReport.hpp"
#include "inspect/Inspection.hpp"
#include "inspect/PrivacyAudit.hpp"
#include "inspect/TextReport.hpp"

#include <benchmark/benchmark.h>

namespace {

struct FullLimitsPackage {
    TemporaryDirectory directory;
    std::filesystem::path path = OBXInspectFixtures::makeFullLimitsPackage(directory.path());
};

const FullLimitsPackage& package()
{
    static const FullLimitsPackage made;
    return made;
}

void readCheckAndWriteReport(benchmark::State& state)
{
    const auto& fixture = package();
    const auto report = fixture.directory.path() / "report.html";
    std::size_t reportBytes = 0;
    for (auto _ : state) {
        const Inspection inspection = OBXInspection::inspect(fixture.path, AuditRequest::skip);
        benchmark::DoNotOptimize(OBXTextReport::render(inspection));
        const std::string html = OBXHtmlReport::render(inspection);
        OBXSafeIO::write(html, report);
        reportBytes = html.size();
    }
    state.counters["packageBytes"] = static_cast<double>(std::filesystem::file_size(fixture.path));
    state.counters["reportBytes"] = static_cast<double>(reportBytes);
}
BENCHMARK(readCheckAndWriteReport)->Unit(benchmark::kMillisecond);

void audit(benchmark::State& state)
{
    const Inspection inspection = OBXInspection::inspect(package().path, AuditRequest::skip);
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPrivacyAudit::run(inspection.contents));
}
BENCHMARK(audit)->Unit(benchmark::kMillisecond);

// What `obx-inspect --audit` does before it prints: reading with every events record kept, the
// checks, the verdict and the audit. The target is under 300 ms of CPU.
void inspectWithAudit(benchmark::State& state)
{
    const auto& fixture = package();
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXInspection::inspect(fixture.path, AuditRequest::run));
}
BENCHMARK(inspectWithAudit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
