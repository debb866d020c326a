// What one sample costs on a product home at every read limit where every log line gives a
// record, black-box through obx-collect and in process, with unchanged or growing files.
//
// Black-box figures (each run in a private mount namespace whose "/tmp" holds the fixture's proxy
// and toolchain logs; CPU is user plus system time of the collector and the tools it ran, from
// wait4; memory is the collector's peak resident set):
//   - CPU per sample: the medians of three interleaved `--samples 11` and `--samples 1` runs,
//     their difference divided by ten (packaging adds one sample to each run);
//   - `ps` and `lsof` as the tools, median of three, beside the in-process listers that replace
//     them on Linux;
//   - the floor: `cat` of every file one sample reads, median of three;
//   - peak RSS of the 12-sample run; idle RSS with an empty home, the logs still read, and with
//     nothing to read at all;
//   - start-up: from launch to the line saying that the collection began, when its first sample
//     is under way, and to the first progress line, when that sample's documents are written.
// In process: CPU per sample (median), the resident set after sample 10 and after the last one,
// and the saved-prompt step (packaging with opt-in minus without, medians of three).
// Without --growing, the black-box figures are taken once more with growing files at the end, so
// that one run prints every figure: unchanged files are also the sample with nothing changed.
//
// Usage: obx_collector_cost_bench OBX_COLLECT [--growing] [--long-run N]
//        obx_collector_cost_bench --home-only DIRECTORY
//   --growing      append rows and lines to every usage report and log after each sample
//   --long-run N   in process, sample N times (default 1000) for the resident-set figure
//   --home-only    only build the full-limits home under DIRECTORY and print the paths and
//                  arguments a run needs, for profiling by hand

#include "ProductHomeFixture.hpp"
#include "PromptHome.hpp"
#include "SealedStore.hpp"
#include "core/collection/ProductFiles.hpp"
#include "core/collection/session/Session.hpp"
#include "core/platform/ProcessListers.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Over the collector's one second of distrust for a file's stamp, counted in whole seconds.
constexpr std::chrono::milliseconds settling { 2'100 };

namespace fs = std::filesystem;

struct Options {
    fs::path collector;
    bool growing = false;
    long longRun = 1000;
    fs::path homeOnly;
};

struct ChildUsage {
    double cpuMilliseconds = 0;
    // From wait4: the largest of the child's and its waited-for children's (ps, lsof) peaks.
    long peakKilobytes = 0;
    int exitStatus = 0;
    // The collector's own VmHWM, read at each of its progress lines.
    long ownPeakKilobytes = 0;
    // From the fork to the line that says the collection began (its first sample is then under
    // way), and to the first progress line (the first sample's documents are written).
    double beganMilliseconds = 0;
    double firstSampleMilliseconds = 0;
};

double milliseconds(const timeval& value)
{
    return static_cast<double>(value.tv_sec) * 1e3 + static_cast<double>(value.tv_usec) / 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long statusKilobytes(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/status");
    const std::size_t length = std::strlen(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, length, field) == 0)
            return std::strtol(line.c_str() + length, nullptr, 10);
    return 0;
}

// Runs `arguments` with `environment`, standard output to /dev/null, and hands each line of its
// standard error to `onLine`. The child's "/tmp" is `privateTemporary` when given. wait4 reports
// the child's CPU time together with that of the children it waited for, and its peak RSS.
ChildUsage runChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
    const std::optional<fs::path>& privateTemporary, const std::function<void(const std::string&, pid_t)>& onLine)
{
    int errors[2];
    if (pipe(errors) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (privateTemporary
            && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount(privateTemporary->c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0)) {
            std::perror("a private /tmp needs root (unshare, mount)");
            _exit(126);
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(errors[1]);
    FILE* stream = fdopen(errors[0], "r");
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stream))
        onLine(buffer, pid);
    std::fclose(stream);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126)
        throw std::runtime_error(arguments.front() + " did not run to its end: status " + std::to_string(status));
    return { milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime), usage.ru_maxrss, WEXITSTATUS(status) };
}

// The sample number of a progress line of obx-collect ("Samples: N  Log sources: ..."), else 0.
long sampleNumber(const std::string& line)
{
    return line.rfind("Samples: ", 0) == 0 ? std::strtol(line.c_str() + 9, nullptr, 10) : 0;
}

class BlackBox {
public:
    BlackBox(const Options& options, const fs::path& base, const OBXFixtures::ProductHome& product)
        : options_(options)
        , base_(base)
        , product_(product)
    { }

    // One collection of `samples` samples into a fresh package; `onSample` runs after each. Without
    // `productLogs`, no log is added and "/tmp" is empty.
    ChildUsage collect(const fs::path& home, long samples, const std::function<void(long, pid_t)>& onSample = {},
        bool productLogs = true)
    {
        const fs::path temporary = base_ / "collector-tmp";
        fs::create_directories(temporary);
        const fs::path package = base_ / ("package-" + std::to_string(++runs_) + ".cvdiag");
        std::vector<std::string> arguments = { options_.collector.string(), "--samples", std::to_string(samples),
            "--interval", "0.01", "--output", package.string() };
        for (const auto& log : product_.serverLogs) {
            if (!productLogs)
                break;
            arguments.push_back("--add-log");
            arguments.push_back(log.string());
        }
        const fs::path emptyTemporary = base_ / "empty-tmp";
        fs::create_directories(emptyTemporary);
        long seen = 0;
        long ownPeak = 0;
        double began = 0;
        double firstSample = 0;
        const auto launched = std::chrono::steady_clock::now();
        const auto sinceLaunch = [&launched] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched).count();
        };
        auto usage = runChild(arguments, { "HOME=" + home.string(), "TMPDIR=" + temporary.string(), "LANG=C.UTF-8" },
            productLogs ? product_.systemTemporaryLogs : emptyTemporary, [&](const std::string& line, pid_t pid) {
                if (began == 0 && line.rfind("Collecting", 0) == 0)
                    began = sinceLaunch();
                if (firstSample == 0 && sampleNumber(line) == 1)
                    firstSample = sinceLaunch();
                ownPeak = std::max(ownPeak, statusKilobytes(pid, "VmHWM:"));
                const long sample = sampleNumber(line);
                if (sample <= seen)
                    return;
                seen = sample;
                if (onSample)
                    onSample(sample, pid);
            });
        usage.ownPeakKilobytes = ownPeak;
        usage.beganMilliseconds = began;
        usage.firstSampleMilliseconds = firstSample;
        if (usage.exitStatus != 0)
            throw std::runtime_error("obx-collect ended with exit status " + std::to_string(usage.exitStatus));
        std::error_code ignored;
        fs::remove(package, ignored);
        return usage;
    }

    ChildUsage tool(const std::vector<std::string>& arguments)
    {
        return runChild(arguments, { "LANG=C.UTF-8" }, std::nullopt, [](const std::string&, pid_t) {});
    }

private:
    const Options& options_;
    fs::path base_;
    const OBXFixtures::ProductHome& product_;
    int runs_ = 0;
};

double cpuMilliseconds();

// Both in-process listers, as one sample runs them.
double inProcessListersMilliseconds()
{
    const double start = cpuMilliseconds();
    const auto processes = OBXProcessListers::processes();
    std::vector<std::int64_t> everyPID;
    for (std::size_t line = 0; line < processes.output.size();) {
        everyPID.push_back(std::strtoll(processes.output.c_str() + line, nullptr, 10));
        line = processes.output.find('\n', line);
        line = line == std::string::npos ? processes.output.size() : line + 1;
    }
    OBXProcessListers::listeningSockets(everyPID);
    return cpuMilliseconds() - start;
}

// Every file one sample reads, the logs up to the 18-log cap in the collector's order.
std::vector<std::string> filesOneSampleReads(const OBXFixtures::ProductHome& product)
{
    std::vector<std::string> files = { "/bin/cat" };
    for (const std::string_view path : { OBXProductFiles::currentSelection, OBXProductFiles::route,
             OBXProductFiles::recordingSettings, OBXProductFiles::agentRuntime, OBXProductFiles::agentLaunches })
        files.push_back((product.home / path).string());
    for (const std::string_view report : OBXProductFiles::sessionReports)
        files.push_back((product.home / report).string());
    std::size_t logs = 0;
    for (const auto& file : product.growingFiles)
        if (file.kind != OBXFixtures::GrowingFile::Kind::usageReport
            && file.kind != OBXFixtures::GrowingFile::Kind::textLog && logs++ < 16)
            files.push_back(file.path.string());
    files.push_back((product.systemTemporaryLogs / "corvantide_builtin_proxy.log").string());
    files.push_back((product.systemTemporaryLogs / "corvantide_toolchain.log").string());
    return files;
}

void blackBoxFigures(const Options& options, const fs::path& base, const OBXFixtures::ProductHome& product)
{
    BlackBox box(options, base, product);
    std::size_t step = 0;
    const auto grow = [&](long, pid_t) {
        if (options.growing)
            OBXFixtures::grow(product, OBXTimeText::now(), ++step);
    };
    std::vector<double> one, eleven, peaks, ownPeaks, tools, floor, listers, began, firstSample;
    const auto noteStartUp = [&](const ChildUsage& run) {
        began.push_back(run.beganMilliseconds);
        firstSample.push_back(run.firstSampleMilliseconds);
    };
    for (int round = 0; round < 3; ++round) {
        const auto single = box.collect(product.home, 1, grow);
        noteStartUp(single);
        one.push_back(single.cpuMilliseconds);
        const auto run = box.collect(product.home, 11, grow);
        noteStartUp(run);
        eleven.push_back(run.cpuMilliseconds);
        peaks.push_back(static_cast<double>(run.peakKilobytes));
        ownPeaks.push_back(static_cast<double>(run.ownPeakKilobytes));
        std::vector<std::string> ps = { "/bin/ps" };
        ps.insert(
            ps.end(), OBXProcessListers::processToolArguments.begin(), OBXProcessListers::processToolArguments.end());
        std::vector<std::string> lsof = { "/usr/bin/lsof" };
        lsof.insert(
            lsof.end(), OBXProcessListers::socketToolArguments.begin(), OBXProcessListers::socketToolArguments.end());
        tools.push_back(box.tool(ps).cpuMilliseconds + box.tool(lsof).cpuMilliseconds);
        floor.push_back(box.tool(filesOneSampleReads(product)).cpuMilliseconds);
        listers.push_back(inProcessListersMilliseconds());
    }
    const fs::path empty = base / "empty-home";
    fs::create_directories(empty);
    const auto idle = box.collect(empty, 1);
    const auto nothingToRead = box.collect(empty, 1, {}, false);

    std::printf("black-box, %s files (obx-collect --samples N --interval 0.01, 4 added logs):\n",
        options.growing ? "growing" : "unchanged");
    std::printf("  CPU per sample, tools included    %7.1f ms   (medians: 11 samples %.0f ms, 1 sample %.0f ms)%s\n",
        (median(eleven) - median(one)) / 10, median(eleven), median(one),
        options.growing ? "" : "; also the sample with nothing changed");
    std::printf(
        "  ps and lsof as tools              %7.1f ms   (the collector reads /proc instead on Linux: %.1f ms)\n",
        median(tools), median(listers));
    std::printf("  floor: cat of every file read     %7.1f ms\n", median(floor));
    std::printf("  peak RSS of the 12-sample run     %7.1f MB   (VmHWM at its last progress line; wait4, tools "
                "included: %.1f MB)\n",
        median(ownPeaks) / 1024, median(peaks) / 1024);
    std::printf("  idle RSS with an empty home       %7.1f MB   (wait4, tools included: %.1f MB; the /tmp logs and "
                "4 added logs are read)\n",
        static_cast<double>(idle.ownPeakKilobytes) / 1024, static_cast<double>(idle.peakKilobytes) / 1024);
    std::printf("  idle RSS with nothing to read     %7.1f MB   (empty home and /tmp, no added log)\n",
        static_cast<double>(nothingToRead.ownPeakKilobytes) / 1024);
    std::printf("  start-up: first sample begins     %7.1f ms   (launch to \"Collecting.\", median of 6 launches; "
                "to its documents written: %.1f ms; empty home: %.1f and %.1f ms)\n",
        median(began), median(firstSample), idle.beganMilliseconds, idle.firstSampleMilliseconds);
}

// The resident set of a long run after sample 10, after sample 200 (by when a growing home's
// lifecycle records have filled their retention to its cap) and after the last sample.
class LongRunResidentSet {
public:
    explicit LongRunResidentSet(long samples)
        : samples_(samples)
    { }

    void note(long sample, long kilobytes)
    {
        if (sample == 10)
            atTen_ = kilobytes;
        if (sample == 200)
            atTwoHundred_ = kilobytes;
        if (sample == samples_)
            atLast_ = kilobytes;
    }

    void print(std::optional<long> peakKilobytes = std::nullopt) const
    {
        const auto megabytes = [](long kilobytes) { return static_cast<double>(kilobytes) / 1024; };
        std::printf("  RSS after sample 10 %.1f MB, after sample %ld %.1f MB (difference %+.2f MB", megabytes(atTen_),
            samples_, megabytes(atLast_), megabytes(atLast_ - atTen_));
        if (samples_ > 200)
            std::printf("; from sample 200, %+.2f MB", megabytes(atLast_ - atTwoHundred_));
        std::printf(")");
        if (peakKilobytes)
            std::printf("; peak %.1f MB", megabytes(*peakKilobytes));
        std::printf("\n");
    }

private:
    long samples_;
    long atTen_ = 0;
    long atTwoHundred_ = 0;
    long atLast_ = 0;
};

void blackBoxLongRun(const Options& options, const fs::path& base, const OBXFixtures::ProductHome& product)
{
    BlackBox box(options, base, product);
    LongRunResidentSet residentSet(options.longRun);
    std::size_t step = 0;
    box.collect(product.home, options.longRun, [&](long sample, pid_t pid) {
        residentSet.note(sample, statusKilobytes(pid, "VmRSS:"));
        if (options.growing)
            OBXFixtures::grow(product, OBXTimeText::now(), ++step);
    });
    residentSet.print();
}

double cpuMilliseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime) + milliseconds(children.ru_utime)
        + milliseconds(children.ru_stime);
}

void inProcessFigures(const Options& options, const fs::path& base, const OBXFixtures::ProductHome& product)
{
    const fs::path collections = base / "in-process";
    fs::create_directories(collections);
    OBXSession session(false, product.home, collections, [] { return std::optional<OBXSecureBytes>(); });
    session.setSystemTemporaryLogs(product.systemTemporaryLogs);
    for (const auto& log : product.serverLogs)
        session.addServerLog(log);
    std::vector<double> cpu;
    LongRunResidentSet residentSet(options.longRun);
    for (long sample = 1; sample <= options.longRun; ++sample) {
        const double start = cpuMilliseconds();
        session.sample();
        cpu.push_back(cpuMilliseconds() - start);
        residentSet.note(sample, statusKilobytes(0, "VmRSS:"));
        if (options.growing)
            OBXFixtures::grow(product, OBXTimeText::now(), 100'000 + static_cast<std::size_t>(sample));
    }
    session.discard();
    std::printf("in process, %ld samples:\n", options.longRun);
    std::printf("  CPU per sample, tools included    %7.1f ms (median)\n", median(cpu));
    residentSet.print(statusKilobytes(0, "VmHWM:"));
}

double packagingMilliseconds(const OBXPromptHome::Home& home, const fs::path& base, bool collectPrompts)
{
    const fs::path folder = base / (collectPrompts ? "prompts-on" : "prompts-off");
    fs::create_directories(folder);
    OBXSession session(collectPrompts, home.home(), folder, [] { return std::optional(OBXSealedStore::testKey()); });
    const double start = cpuMilliseconds();
    const auto progress = session.package(folder / "bench.cvdiag");
    const double spent = cpuMilliseconds() - start;
    if (collectPrompts && progress.savedPromptCount != 100)
        throw std::runtime_error("the stores did not yield 100 records");
    fs::remove(folder / "bench.cvdiag");
    return spent;
}

void savedPromptFigures(const fs::path& base)
{
    const OBXPromptHome::Home home;
    std::vector<double> with, without;
    for (int round = 0; round < 3; ++round) {
        with.push_back(packagingMilliseconds(home, base, true));
        without.push_back(packagingMilliseconds(home, base, false));
    }
    std::printf("saved-prompt step (two stores of 300 records of 50 KB, 100 kept):\n");
    std::printf("  packaging with opt-in %.1f ms, without %.1f ms: the step %.1f ms (medians of three, CPU)\n",
        median(with), median(without), median(with) - median(without));
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--growing")
            options.growing = true;
        else if (argument == "--long-run" && index + 1 < argc)
            options.longRun = std::max(10L, std::strtol(argv[++index], nullptr, 10));
        else if (argument == "--home-only" && index + 1 < argc)
            options.homeOnly = argv[++index];
        else
            options.collector = argument;
    }
    if (options.collector.empty() && options.homeOnly.empty())
        throw std::invalid_argument(
            "usage: obx_collector_cost_bench OBX_COLLECT [--growing] [--long-run N]   (OBX_COLLECT: a Release build)\n"
            "       obx_collector_cost_bench --home-only DIRECTORY");
    return options;
}

} // namespace

int main(int argc, char** argv)
try {
    const Options options = parse(argc, argv);
    if (!options.homeOnly.empty()) {
        const auto product = OBXFixtures::buildFullLimitsProductHome(
            options.homeOnly, OBXTimeText::now(), OBXFixtures::LineMix::everyLineRecorded);
        std::printf("HOME=%s\nproxy and toolchain logs (stand for /tmp): %s\nobx-collect arguments:",
            product.home.c_str(), product.systemTemporaryLogs.c_str());
        for (const auto& log : product.serverLogs)
            std::printf(" --add-log %s", log.c_str());
        std::printf("\n");
        return 0;
    }

    // Not under /tmp: each collector run gets a private /tmp of its own.
    char pattern[] = "/var/tmp/obx-collector-cost-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path base = pattern;
    int status = 0;
    try {
        const auto product = OBXFixtures::buildFullLimitsProductHome(
            base / "product", OBXTimeText::now(), OBXFixtures::LineMix::everyLineRecorded);
        // A file changed within the last whole second is read again every sample, its stamp not
        // yet trusted: only once the home has settled does "nothing changed" hold.
        std::this_thread::sleep_for(settling);
        blackBoxFigures(options, base, product);
        blackBoxLongRun(options, base, product);
        inProcessFigures(options, base, product);
        savedPromptFigures(base);
        // Every figure of the table in one run: the files grow only from here on.
        if (!options.growing) {
            Options growing = options;
            growing.growing = true;
            blackBoxFigures(growing, base, product);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
    return status;
} catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
}
