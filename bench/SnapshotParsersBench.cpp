// The system, metadata and launch snapshots' parsers over inputs at their read limits.
#include "core/collection/readers/LaunchRecords.hpp"
#include "core/collection/readers/ListenerList.hpp"
#include "core/collection/readers/ProcessList.hpp"
#include "core/collection/readers/UsageReport.hpp"
#include "core/support/PropertyListStrings.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

using namespace std::chrono_literals;

// Lines from `makeLine` until exactly `limit` bytes are filled.
template <typename MakeLine> std::string filled(std::size_t limit, MakeLine makeLine)
{
    std::string text;
    for (int index = 0; text.size() < limit; ++index)
        text += makeLine(index);
    // The cut usually falls inside the last line, so the parsers also meet an unfinished record
    // with no newline. The loop above ends only if makeLine returns some text.
    text.resize(limit);
    return text;
}

void usageReport(benchmark::State& state)
{
    const OBXTime startedAt = OBXTimeText::now();
    const std::string stamp = OBXTimeText::iso8601(startedAt - 1h);
    // Each line is close to 2 KB, nearly all of it the prompt text, so the report holds roughly a
    // thousand lines. The token count differs from line to line, so no two whole lines are equal.
    const std::string report = filled(2'000'000, [&](int index) {
        return R"({"timestamp":")" + stamp + R"(","sessionID":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
            + R"("model":"llama3.1:8b","provider":"ollama","promptTokens":)" + std::to_string(index) + R"(,"prompt":")"
            + std::string(1800, 'p') + "\"}\n";
    });
    const OBXUUID captureID = OBXUUID::random();
    for (auto _ : state) {
        // A cache of its own each time: every line is converted, as in a collection's first sample.
        OBXUsageLineCache cache;
        // Collected rows go in here by reference, so a fresh object keeps one pass's rows out of
        // the next. Writing them out as JSON lines is timed as well.
        OBXUsageRows rows;
        OBXUsageReport::collect(report, startedAt, captureID, cache, rows);
        benchmark::DoNotOptimize(OBXUsageReport::jsonLines(rows.rows));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * report.size()));
}
BENCHMARK(usageReport)->Unit(benchmark::kMillisecond);

void launchLog(benchmark::State& state)
{
    const OBXTime startedAt = OBXTimeText::now();
    // Lines of about 222 bytes make some 1,150 records, so the port simply equals the index and
    // the modulo never wraps.
    const std::string log = filled(256'000, [](int index) {
        return R"({"name":"proxy_started","timestamp":787000000.5,"port":)" + std::to_string(index % 65536)
            + R"(,"detail":")" + std::string(150, 'd') + "\"}\n";
    });
    // A cache of its own each time: every line is converted, as when the log is first read.
    for (auto _ : state) {
        OBXLogRecordCache cache;
        // The callback returns no value whatever number it is given, so no record gets anything
        // from it.
        benchmark::DoNotOptimize(
            OBXLaunchRecords::jsonLines(log, startedAt, cache, [](std::size_t) { return std::nullopt; }));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(launchLog)->Unit(benchmark::kMillisecond);

void processAndSocketLists(benchmark::State& state)
{
    // Lines average about 46 bytes, which gives roughly 11,000 processes with ids counting up from
    // 0. The fourth name contains spaces, so the command has to be taken as the rest of the line,
    // not as one word.
    const std::string processes = filled(512'000, [](int index) {
        const char* names[] = { "/usr/bin/python3.11", "/usr/sbin/sshd", "/usr/lib/systemd/systemd-journald",
            "/Applications/LM Studio.app/Contents/MacOS/LM Studio" };
        return std::to_string(index) + " 1 01:02:03 " + names[index % 4] + "\n";
    });
    // Each socket takes three lines, marked p, c and n, for about 16,000 sockets. Their process
    // ids also count from 0, so the last 5,000 or so have no entry in the process list.
    const std::string sockets = filled(512'000, [](int index) {
        return "p" + std::to_string(index) + "\ncpython3\nn127.0.0.1:" + std::to_string(index % 65536) + "\n";
    });
    for (auto _ : state) {
        // The process list is parsed first because the listener parser takes its records. The time
        // reported covers both.
        const auto records = OBXProcessList::parse(processes);
        benchmark::DoNotOptimize(OBXListenerList::parse(sockets, records));
    }
}
BENCHMARK(processAndSocketLists)->Unit(benchmark::kMillisecond);

void xmlPropertyList(benchmark::State& state)
{
    // This text is not built with filled, because a cut at the limit would lose the closing tags.
    // It ends slightly over 500,000 bytes instead.
    std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>)";
    for (int index = 0; xml.size() < 500'000; ++index)
        xml += "<key>Key" + std::to_string(index) + "</key><string>" + std::string(40, 'v') + "</string>";
    // The one requested key that occurs comes last and the other two are absent, so a reader
    // cannot stop early by having found all three.
    xml += "<key>CFBundleVersion</key><string>140</string></dict></plist>";
    constexpr std::array<std::string_view, 3> keys
        = { "CFBundleShortVersionString", "CFBundleVersion", "DTXcodeBuild" };
    for (auto _ : state)
        benchmark::DoNotOptimize(OBXPropertyListStrings::read(xml, keys));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(xmlPropertyList)->Unit(benchmark::kMillisecond);

} // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
