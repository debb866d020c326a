// One full sample over a product home at every read limit: the snapshot writers' own CPU time,
// the time spent waiting for the system tools they run, and the process's memory over a long run.
//
// Usage: obx_sample_bench [samples]   (default 100)

#include "ProductHomeFixture.hpp"
#include "core/collection/session/Session.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Usage {
    double wallMilliseconds = 0;
    double ownCpuMilliseconds = 0;
    double childCpuMilliseconds = 0;
};

double milliseconds(const timeval& value)
{
    return static_cast<double>(value.tv_sec) * 1e3 + static_cast<double>(value.tv_usec) / 1e3;
}

double cpuMilliseconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

template <typename Operation> Usage measure(Operation&& operation)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double ownStart = cpuMilliseconds(RUSAGE_SELF);
    const double childStart = cpuMilliseconds(RUSAGE_CHILDREN);
    operation();
    return { std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count(),
        cpuMilliseconds(RUSAGE_SELF) - ownStart, cpuMilliseconds(RUSAGE_CHILDREN) - childStart };
}

// The resident set now, from the kernel's status file; 0 when it cannot be read.
long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

long peakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* label, const std::vector<Usage>& runs)
{
    std::vector<double> wall, own, child, waiting;
    for (const auto& run : runs) {
        wall.push_back(run.wallMilliseconds);
        own.push_back(run.ownCpuMilliseconds);
        child.push_back(run.childCpuMilliseconds);
        // Wall time the session spent neither computing nor doing its own system calls: waiting for
        // the tools it started (and for the scheduler, on a busy machine).
        waiting.push_back(std::max(0.0, run.wallMilliseconds - run.ownCpuMilliseconds));
    }
    std::printf("%-28s median of %3zu: own CPU %7.1f ms (max %7.1f), waiting %7.1f ms, tools' CPU %6.1f ms, wall %7.1f "
                "ms\n",
        label, runs.size(), median(own), *std::max_element(own.begin(), own.end()), median(waiting), median(child),
        median(wall));
}

} // namespace

int main(int argc, char** argv)
{
    const long samples = argc > 1 ? std::max(1L, std::strtol(argv[1], nullptr, 10)) : 100;
    char pattern[] = "/tmp/obx-sample-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path base = pattern;
    int status = 0;
    try {
        const auto product = OBXFixtures::buildFullLimitsProductHome(base / "product", OBXTimeText::now());
        std::filesystem::create_directories(base / "collections");
        OBXSession session(false, product.home, base / "collections", [] { return std::optional<OBXSecureBytes>(); });
        session.setSystemTemporaryLogs(product.systemTemporaryLogs);
        // The first run filters every line; later runs find most lines already filtered.
        const Usage coldLogs = measure([&] { session.addServerLog(product.serverLogs.front()); });
        for (std::size_t log = 1; log < product.serverLogs.size(); ++log)
            session.addServerLog(product.serverLogs[log]);
        // A marked stall makes every later sample write the stall summary too.
        session.markStop();
        const long residentAfterFirst = residentKilobytes();

        std::vector<Usage> sampleRuns;
        std::vector<Usage> logRuns;
        long residentAtTen = residentAfterFirst;
        for (long sample = 1; sample <= samples; ++sample) {
            sampleRuns.push_back(measure([&] { session.sample(); }));
            if (sample == 10)
                residentAtTen = residentKilobytes();
        }
        // The log snapshots alone: a fifth server log is ignored, but the logs are read again.
        for (int run = 0; run < 20; ++run)
            logRuns.push_back(measure([&] { session.addServerLog(product.serverLogs.front()); }));

        std::printf("fixture: %s, %ld samples after a marked stall, %lld sources per sample\n", base.c_str(), samples,
            static_cast<long long>(session.progress().sources));
        report("log snapshots, first run", { coldLogs });
        report("full sample", sampleRuns);
        report("log snapshots alone", logRuns);
        std::printf("resident set: %ld kB after the first sample, %ld kB after 10, %ld kB after %ld; peak %ld kB\n",
            residentAfterFirst, residentAtTen, residentKilobytes(), samples, peakResidentKilobytes());
        session.discard();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return status;
}
