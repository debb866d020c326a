// Tests of the system snapshot: relevant listeners, the ownership record, the system keys and bundles.
#include "SnapshotSessionFixture.hpp"

#include "core/collection/readers/ListenerList.hpp"
#include "core/collection/readers/ProcessList.hpp"
#include "core/collection/snapshots/OwnershipRecord.hpp"
#include "core/platform/ProcessListers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program. The helper is started with the test's own
// environment.
extern char** environ;

namespace {

// A copy of the listener helper started under a relevant process name.
class RunningListener {
public:
    // Returns only after the helper has printed its port, so a test can sample at once. Throws if
    // the helper cannot be started or prints no number.
    RunningListener(const std::filesystem::path& directory, const std::string& name)
    {
        const std::filesystem::path executable = directory / name;
        // The process name comes from the executable's file name, hence a copy and not just
        // another argv[0]. The copy throws if the file exists, so listeners in one directory need
        // different names.
        std::filesystem::copy_file(OBX_TEST_LISTENER, executable);
        int input[2];
        int output[2];
        // With close-on-exec the helper does not inherit the test's pipe ends. If it held the
        // write end of its own input, it would never see that input end.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates on stdin and stdout do not carry the close-on-exec flag, so these two
        // survive the exec.
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        char* arguments[] = { const_cast<char*>(name.c_str()), nullptr };
        const int status = posix_spawn(&pid_, executable.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The helper has its own copies by now. If the test kept the write end of the output, the
        // read below would wait forever when the helper exits without printing.
        close(input[0]);
        close(output[1]);
        stdin_ = input[1];
        // posix_spawn returns its error number directly, so zero means success.
        if (status != 0) {
            close(output[0]);
            throw std::runtime_error("spawn failed");
        }
        // From here the stream owns the descriptor, and fclose closes both.
        FILE* reader = fdopen(output[0], "r");
        unsigned port = 0;
        const bool read = reader && std::fscanf(reader, "%u", &port) == 1;
        if (reader)
            std::fclose(reader);
        if (!read)
            throw std::runtime_error("the listener printed no port");
        port_ = static_cast<int>(port);
    }

    // Closing the pipe ends the helper's input, which is its signal to exit. The wait then blocks
    // until it has exited and reaps it, so its pid is no longer listed once the destructor
    // returns.
    ~RunningListener()
    {
        close(stdin_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    pid_t pid() const { return pid_; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    // Write end of the helper's input. Nothing is written to it; it is held open to keep the
    // helper running.
    int stdin_ = -1;
    int port_ = 0;
};

// True if one record has all the wanted keys with equal values. Other keys of that record are
// ignored, so a test names only what it knows.
bool containsRecord(const Json& records, const Json& wanted)
{
    return std::any_of(records.begin(), records.end(), [&](const Json& record) {
        return std::all_of(wanted.items().begin(), wanted.items().end(),
            [&](const auto& item) { return record.contains(item.key()) && record[item.key()] == item.value(); });
    });
}

// Fractions of a second do not match, since regex_match needs the whole text to fit.
const std::regex wholeSecondsUTC(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");

using SystemSnapshotTest = SnapshotSessionTest;

TEST_F(SystemSnapshotTest, FindsARelevantListenerWithItsPidAndPort)
{
    // Declared before the listener, so the directory is removed only after the helper has exited.
    TemporaryDirectory programs;
    const RunningListener listener(programs.path(), "ollama-obx-test");

    session().sample();

    const Json processes = document("processes.json");
    EXPECT_EQ(processes["commandStatus"], 0);
    EXPECT_TRUE(containsRecord(processes["processes"],
        { { "pid", listener.pid() }, { "parentPID", getpid() }, { "executable", "ollama-obx-test" } }))
        << processes.dump();
    // The machine's own processes are in the list too, and each must have passed the same name
    // filter.
    for (const Json& process : processes["processes"])
        EXPECT_TRUE(OBXProcessList::isRelevant(process["executable"].get<std::string>())) << process.dump();

    const Json listeners = document("listeners.json");
    EXPECT_EQ(listeners["commandStatus"], 0);
    EXPECT_TRUE(containsRecord(listeners["listeners"],
        { { "pid", listener.pid() }, { "port", listener.port() }, { "executable", "ollama-obx-test" } }))
        << listeners.dump();

    const auto ownership = jsonLines("ownership-timeline.jsonl");
    ASSERT_EQ(ownership.size(), 1u);
    EXPECT_TRUE(std::regex_match(ownership[0]["observedAt"].get<std::string>(), wholeSecondsUTC));
    EXPECT_EQ(ownership[0]["processStatus"], 0);
    EXPECT_EQ(ownership[0]["listenerStatus"], 0);
    EXPECT_EQ(ownership[0]["listeners"], listeners["listeners"]);
    EXPECT_TRUE(containsRecord(ownership[0]["processes"], { { "pid", listener.pid() } }));
    // The elapsed time grows with each sample, so keeping it here would make every record look
    // like a change.
    for (const Json& process : ownership[0]["processes"])
        EXPECT_FALSE(process.contains("elapsed"));
}

TEST_F(SystemSnapshotTest, AppendsOwnershipOnlyWhenProcessesOrPortsChange)
{
    TemporaryDirectory programs;
    auto listener = std::make_unique<RunningListener>(programs.path(), "python3-obx-test");
    // By its pid: a test running beside this one may start a listener of the same name.
    const pid_t listenerPID = listener->pid();
    session().sample();
    // Samples a second apart differ in elapsed times; that alone adds no line.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    session().sample();
    // One line as a rule, two if another relevant process came or went between the samples. The
    // exit is therefore checked against this count and not a fixed number.
    const std::size_t linesWithListener = jsonLines("ownership-timeline.jsonl").size();
    // Waits for the helper's exit, so the next sample cannot still see it.
    listener.reset();
    session().sample();

    const auto lines = jsonLines("ownership-timeline.jsonl");
    ASSERT_GT(lines.size(), linesWithListener) << "the listener's exit must add a line";
    // Three samples add at most one line each.
    EXPECT_LE(lines.size(), 3u);
    // Linux keeps 15 bytes of a process name, so the 16 of "python3-obx-test" lose their last
    // letter. "ollama-obx-test" has exactly 15 and stays whole.
    EXPECT_TRUE(
        containsRecord(lines.front()["processes"], { { "pid", listenerPID }, { "executable", "python3-obx-tes" } }));
    EXPECT_FALSE(containsRecord(lines.back()["processes"], { { "pid", listenerPID } }));
    // Other relevant processes of this machine may come and go, but each line records a change.
    for (std::size_t index = 1; index < lines.size(); ++index) {
        Json previous = lines[index - 1];
        Json current = lines[index];
        // The times differ between samples anyway; left in, they would make the comparison pass
        // without a real change.
        previous.erase("observedAt");
        current.erase("observedAt");
        EXPECT_NE(previous, current);
    }
}

TEST_F(SystemSnapshotTest, WritesTheTenSystemKeys)
{
    session().sample();
    const Json system = document("system.json");
    std::vector<std::string> keys;
    for (const auto& item : system.items())
        keys.push_back(item.key());
    // Compares the full list, so an additional key fails as well as a missing one.
    EXPECT_EQ(keys,
        (std::vector<std::string> { "architecture", "hardwareModel", "installedVersions", "logicalProcessors", "macOS",
            "memoryBytes", "observedAt", "timezone", "utcOffsetSeconds", "verifiedInstallationChecks" }));
    EXPECT_TRUE(std::regex_match(system["observedAt"].get<std::string>(), wholeSecondsUTC));
    // Ties this test to x86_64 machines.
    EXPECT_EQ(system["architecture"], "x86_64");
    EXPECT_GE(system["logicalProcessors"].get<std::int64_t>(), 1);
    EXPECT_GT(system["memoryBytes"].get<std::uint64_t>(), 0u);
    EXPECT_TRUE(system["utcOffsetSeconds"].is_number_integer());
    EXPECT_FALSE(system["timezone"].get<std::string>().empty());
    // A machine may give no model, so empty is accepted; otherwise the text must have no space in
    // front and no newline at the end.
    const std::string model = system["hardwareModel"];
    EXPECT_TRUE(model.empty() || (model.front() != ' ' && model.back() != '\n'));
    // The key keeps its name on Linux, where its text names the Linux system.
    EXPECT_NE(system["macOS"].get<std::string>().find("Linux "), std::string::npos);
    // The fixture's first session is given no installations, which must give an empty array and
    // not null.
    EXPECT_EQ(system["verifiedInstallationChecks"], Json::array());
    EXPECT_EQ(fileMode(output("system.json")), 0600u);
    for (const char* label : { "system.json", "processes.json", "listeners.json", "ownership-timeline.jsonl" })
        EXPECT_TRUE(session().included().contains(label)) << label;
    // The system snapshot reads no product file and never reports a source as unavailable.
    for (const char* label : { "system.json", "processes.json", "listeners.json" })
        EXPECT_FALSE(isUnavailable(label)) << label;
}

TEST_F(SystemSnapshotTest, ListsProductAndXcodeBundlesOfTheHomeApplications)
{
    // The build number has the form of a secret key, to show that copied values are redacted. The
    // bundle name is there to show that other keys are left out.
    const std::string info = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>16.3</string>
<key>CFBundleVersion</key><string>sk-abcdefghijklmnop</string><key>DTXcodeBuild</key><string>16E140</string>
<key>CFBundleName</key><string>not copied</string></dict></plist>)";
    const std::filesystem::path applications = home() / "Applications";
    // Only Xcode-beta.app and Corvantide.app are expected back. The lower-case xcode.app shows
    // that the match depends on case.
    for (const char* bundle : { "Xcode-beta.app", "xcode.app", "Corvantide.app", "Other.app" })
        writeFile(applications / bundle / "Contents/Info.plist", info);
    // The next entries have a fitting name but must give no version: a plain file, a bundle whose
    // plist is cut off, one without a plist and a link to a complete bundle outside the home.
    writeFile(applications / "Xcode.dmg", info);
    writeFile(applications / "Xcode-broken.app/Contents/Info.plist", "<plist><dict>");
    std::filesystem::create_directories(applications / "Xcode-empty.app");
    TemporaryDirectory elsewhere;
    writeFile(elsewhere.path() / "Xcode.app/Contents/Info.plist", info);
    std::filesystem::create_directory_symlink(elsewhere.path() / "Xcode.app", applications / "Xcode-linked.app");

    session().sample();

    Json versions = document("system.json")["installedVersions"];
    // Sorted here so that the test does not depend on the order in which the bundles were found.
    std::sort(versions.begin(), versions.end(),
        [](const Json& left, const Json& right) { return left["application"] < right["application"]; });
    const Json expected = Json::parse(R"([
        {"application":"Corvantide.app","CFBundleShortVersionString":"16.3","CFBundleVersion":"[REDACTED_KEY]","DTXcodeBuild":"16E140"},
        {"application":"Xcode-beta.app","CFBundleShortVersionString":"16.3","CFBundleVersion":"[REDACTED_KEY]","DTXcodeBuild":"16E140"}])");
    EXPECT_EQ(versions, expected);
}

TEST_F(SystemSnapshotTest, ReportsTheSessionsInstallationsInOrder)
{
    // This path lies under the home and is expected back with "~" in its place; the second one
    // lies outside and stays whole.
    OBXInstallation checked((home() / "Applications/Corvantide.app").string(), "1.4.0", "140", "com.corvantide.app");
    checked.verified = true;
    // This is 05:06:07.250 on 4 March 2026 in UTC; the document drops the 250 milliseconds.
    checked.checkedAt = OBXTime(std::chrono::milliseconds(1'772'600'767'250));
    const OBXInstallation unchecked("/Applications/Corvantide.app", "1.3.0", "130", "com.corvantide.app");
    // The installations reach a session through its constructor, so it is replaced before
    // sampling. The home stays the same, so the path above remains valid.
    recreate({ checked, unchecked });

    session().sample();

    EXPECT_EQ(document("system.json")["verifiedInstallationChecks"], Json::parse(R"([
        {"path":"~/Applications/Corvantide.app","version":"1.4.0","build":"140",
         "signatureAndNotarizationVerified":true,"checkedAt":"2026-03-04T05:06:07Z"},
        {"path":"/Applications/Corvantide.app","version":"1.3.0","build":"130",
         "signatureAndNotarizationVerified":false,"checkedAt":"not checked"}])"));
}

TEST_F(SystemSnapshotTest, FailsTheSampleWhenItsFilesCannotBeWritten)
{
    // A directory in the document's place makes its write fail. The checks below also fix the
    // order: processes are written before the listeners, the ownership line after them.
    std::filesystem::create_directory(output("listeners.json"));
    EXPECT_ANY_THROW(session().sample());
    EXPECT_TRUE(std::filesystem::exists(output("processes.json")));
    EXPECT_FALSE(std::filesystem::exists(output("ownership-timeline.jsonl")));
    // A sample that throws is still counted.
    EXPECT_EQ(session().progress().samples, 1);
}

TEST_F(SystemSnapshotTest, RetriesTheOwnershipLineAfterAFailedAppend)
{
    std::filesystem::create_directory(output("ownership-timeline.jsonl"));
    EXPECT_ANY_THROW(session().sample());
    // With the path free again, the second sample must write the line even if nothing changed
    // since. If the failed append had been remembered as written, the file would stay absent.
    std::filesystem::remove(output("ownership-timeline.jsonl"));
    session().sample();
    EXPECT_EQ(jsonLines("ownership-timeline.jsonl").size(), 1u);
}

// The ownership record and the processes, as the tools or the in-process listers give them.
struct ListerReading {
    Json ownership;
    // Kept beside the record because their elapsed times are compared separately, within a
    // tolerance.
    std::vector<OBXProcessRecord> processes;
};

// Both readings pass through here, so they differ only in where the raw output comes from. The
// processes are parsed first because the socket lister may need their pids and the listener parser
// needs the records.
ListerReading readingOf(const OBXCommandResult& processOutput,
    const std::function<OBXCommandResult(const std::vector<OBXProcessRecord>&)>& listSockets)
{
    auto processes = OBXProcessList::parse(processOutput.output);
    const OBXCommandResult socketOutput = listSockets(processes);
    const auto listeners = OBXListenerList::parse(socketOutput.output, processes);
    // A braced list is evaluated from left to right, so the record is made before the processes
    // are moved away.
    return { OBXOwnershipRecord::make(processOutput.status, socketOutput.status, processes, listeners),
        std::move(processes) };
}

ListerReading toolReading()
{
    // The locale only changes how the tool prints names of other scripts.
    const auto tool = [](const char* path, const std::vector<std::string>& arguments) {
        // These are the arguments of env: it sets the variable and then runs the tool at the given
        // path.
        std::vector<std::string> command = { "LC_ALL=C.UTF-8", path };
        command.insert(command.end(), arguments.begin(), arguments.end());
        return OBXCommand::run("/usr/bin/env", command, 10);
    };
    return readingOf(
        tool("/bin/ps", OBXProcessListers::processToolArguments), [&](const std::vector<OBXProcessRecord>&) {
            return tool("/usr/bin/lsof", OBXProcessListers::socketToolArguments);
        });
}

ListerReading inProcessReading()
{
    return readingOf(OBXProcessListers::processes(), [](const std::vector<OBXProcessRecord>& processes) {
        // The in-process lister is asked about these pids only, while the tool reading ignores the
        // processes it is handed.
        std::vector<std::int64_t> owners;
        for (const auto& process : processes)
            owners.push_back(process.pid);
        return OBXProcessListers::listeningSockets(owners);
    });
}

// The records of `pid` in each of the ownership record's lists, as text.
std::string recordsOf(const Json& ownership, std::int64_t pid)
{
    std::string records;
    for (const char* list : { "processes", "listeners" })
        for (const auto& record : ownership.at(list))
            if (record.at("pid") == pid)
                records += record.dump() + "\n";
    return records;
}

// The processes whose records the two readings agree on.
std::set<std::int64_t> heldStill(const ListerReading& before, const ListerReading& after)
{
    std::set<std::int64_t> pids;
    for (const auto& process : before.ownership.at("processes")) {
        const auto pid = process.at("pid").get<std::int64_t>();
        if (recordsOf(before.ownership, pid) == recordsOf(after.ownership, pid))
            pids.insert(pid);
    }
    return pids;
}

long uptimeSeconds()
{
    std::ifstream uptime("/proc/uptime");
    double seconds = 0;
    uptime >> seconds;
    return static_cast<long>(seconds) + 1;
}

// Reads the elapsed form of ps, where days and hours may be absent: "05:07" gives 307, and
// "1-02:03:04" gives 86400 + 7384 = 93784.
long elapsedSeconds(const std::string& text)
{
    const std::size_t dash = text.find('-');
    long seconds = dash == std::string::npos ? 0 : std::stol(text.substr(0, dash)) * 86400;
    long clock = 0;
    std::istringstream parts(text.substr(dash == std::string::npos ? 0 : dash + 1));
    // Each further part multiplies what came before by 60, so two and three parts need no separate
    // cases.
    for (std::string part; std::getline(parts, part, ':');)
        clock = clock * 60 + std::stol(part);
    return seconds + clock;
}

TEST(SystemListers, GiveTheDocumentsOfPsAndLsofAtTheSameMoment)
{
    TemporaryDirectory programs;
    const RunningListener ollama(programs.path(), "ollama-obx-test");
    const RunningListener python(programs.path(), "python3-obx-test");
    // Relevant processes of other work on this machine (the test suite's own Python helpers among
    // them) come and go: the readings are compared on the processes that the tools saw alike before
    // and after the in-process reading, which must have seen each of them alike too.
    const ListerReading before = toolReading();
    const ListerReading inProcess = inProcessReading();
    const ListerReading after = toolReading();
    const auto pids = heldStill(before, after);
    ASSERT_TRUE(pids.contains(ollama.pid()) && pids.contains(python.pid()));
    EXPECT_EQ(inProcess.ownership["processStatus"], before.ownership["processStatus"]);
    EXPECT_EQ(inProcess.ownership["listenerStatus"], before.ownership["listenerStatus"]);
    for (const auto pid : pids)
        EXPECT_EQ(recordsOf(inProcess.ownership, pid), recordsOf(before.ownership, pid)) << pid;
    EXPECT_TRUE(containsRecord(inProcess.ownership["listeners"],
        { { "pid", ollama.pid() }, { "port", ollama.port() }, { "executable", "ollama-obx-test" } }));
    EXPECT_TRUE(containsRecord(inProcess.ownership["listeners"],
        { { "pid", python.pid() }, { "port", python.port() }, { "executable", "python3-obx-tes" } }));

    // ps wraps the elapsed time of a process started within its clock tick into a figure far
    // longer than the machine has been up; such a reading bounds nothing.
    const long uptime = uptimeSeconds();
    const auto elapsedOf = [](const ListerReading& reading, std::int64_t pid) {
        const auto found = std::ranges::find(reading.processes, pid, &OBXProcessRecord::pid);
        return found == reading.processes.end() ? -1 : elapsedSeconds(found->elapsed);
    };
    for (const auto pid : pids) {
        const long seconds = elapsedOf(inProcess, pid);
        if (const long first = elapsedOf(before, pid); first <= uptime) {
            EXPECT_GE(seconds, first - 1) << pid;
        }
        if (const long last = elapsedOf(after, pid); last <= uptime) {
            EXPECT_LE(seconds, last + 1) << pid;
        }
    }
}

} // namespace
