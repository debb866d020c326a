// Tests of the in-process listers against the process and socket tools, on a live and busy machine.
#include "core/platform/ProcessListers.hpp"
#include "core/platform/linux/SocketDiagnostics.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct ProcessLine {
    std::int64_t parentPID = 0;
    // Kept as printed, [[days-]hours:]minutes:seconds; elapsedSeconds turns it into a number when
    // two listings are compared.
    std::string elapsed;
    std::string command;
};

// The tool's lines by pid: three blank-separated fields, then the rest after one blank.
std::map<std::int64_t, ProcessLine> processLines(const std::string& output)
{
    std::map<std::int64_t, ProcessLine> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) {
        std::istringstream fields(line);
        std::int64_t pid = 0;
        ProcessLine process;
        // A line without a number and two more fields, such as an empty one, is passed over.
        if (!(fields >> pid >> process.parentPID >> process.elapsed))
            continue;
        // Takes exactly one separator, so a name that begins with a blank, such as " python",
        // keeps its own.
        fields.get();
        std::getline(fields, process.command);
        lines[pid] = process;
    }
    return lines;
}

long elapsedSeconds(const std::string& text)
{
    long days = 0;
    std::string clock = text;
    // "1-02:03:04" splits into 1 day and the clock "02:03:04".
    if (const auto dash = clock.find('-'); dash != std::string::npos) {
        days = std::stol(clock.substr(0, dash));
        clock = clock.substr(dash + 1);
    }
    long seconds = 0;
    std::istringstream parts(clock);
    // Each part multiplies the sum so far by 60, so the same loop reads two or three parts:
    // "01:02:03" gives 1, 62, 3723.
    for (std::string part; std::getline(parts, part, ':');)
        seconds = seconds * 60 + std::stol(part);
    return days * 86400 + seconds;
}

// The map's order makes the pids ascending and free of duplicates.
std::vector<std::int64_t> pidsOf(const std::map<std::int64_t, ProcessLine>& lines)
{
    std::vector<std::int64_t> pids;
    for (const auto& [pid, line] : lines)
        pids.push_back(pid);
    return pids;
}

// Children that only sleep under the names they were given, until the object goes.
class NamedChildren {
public:
    // The children block on a pipe to which nothing is written. Closing its write end in the
    // destructor is the signal for them to leave.
    explicit NamedChildren(const std::vector<std::string>& names)
    {
        if (pipe(gate_) != 0)
            throw std::runtime_error("pipe failed");
        for (const std::string& name : names) {
            const pid_t pid = fork();
            if (pid == 0) {
                // A child that kept its own copy of the write end would never see end of file and
                // would sleep forever.
                close(gate_[1]);
                // The kernel keeps at most 15 bytes of a name, so names used here must fit to be
                // found again unchanged.
                prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
                char ignored = 0;
                // Only 0, end of file, ends the loop; an interrupted read gives -1 and is tried
                // again.
                while (read(gate_[0], &ignored, 1) != 0) { }
                // _exit skips the exit handlers and stream buffers copied from the test process,
                // which would otherwise run or be flushed a second time.
                _exit(0);
            }
            // After a failed fork the object simply holds fewer children, and the destructor reaps
            // those that were started.
            if (pid < 0)
                break;
            pids_.push_back(pid);
        }
        close(gate_[0]);
    }
    ~NamedChildren()
    {
        // Must come before the waits, or they would block forever. The children leave once the
        // last copy of this end is closed, so a process forked while this object lives must be
        // gone too.
        close(gate_[1]);
        for (const pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    // A copy would close the same descriptors and wait for the same children twice.
    NamedChildren(const NamedChildren&) = delete;
    NamedChildren& operator=(const NamedChildren&) = delete;

    const std::vector<pid_t>& pids() const { return pids_; }

private:
    int gate_[2] = { -1, -1 };
    std::vector<pid_t> pids_;
};

// A listening TCP socket of this process on `host`, any port.
class Listener {
public:
    // SOCK_CLOEXEC keeps the socket out of tools started by exec. A child that is forked without
    // exec still inherits a copy and counts as an owner.
    Listener(int family, const char* host)
        : socket_(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // Zeroed storage large enough for either family; the port therefore stays 0 and the kernel
        // picks a free one, so several listeners can coexist.
        sockaddr_storage address {};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
            ipv4.sin_family = AF_INET;
            inet_pton(AF_INET, host, &ipv4.sin_addr);
            length = sizeof ipv4;
        } else {
            auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
            ipv6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, host, &ipv6.sin6_addr);
            length = sizeof ipv6;
        }
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(socket_, 1) != 0)
            throw std::runtime_error(std::string("cannot listen on ") + host);
    }
    ~Listener() { close(socket_); }
    Listener(const Listener&) = delete;
    // Lets a forked child close the copy it inherited.
    int descriptor() const { return socket_; }
    Listener& operator=(const Listener&) = delete;

private:
    int socket_;
};

// What the tool prints, with the locale's effect on names fixed to UTF-8.
OBXCommandResult tool(const char* path, const std::vector<std::string>& arguments)
{
    // `env` takes leading NAME=value arguments as settings, so the assignment must stand before
    // the tool's path.
    std::vector<std::string> command = { "LC_ALL=C.UTF-8", path };
    command.insert(command.end(), arguments.begin(), arguments.end());
    return OBXCommand::run("/usr/bin/env", command, 10);
}

// The socket tool's "p" and "n" lines.
std::string processAndNameLines(const std::string& output)
{
    std::string kept;
    std::istringstream stream(output);
    // Other field lines are dropped because the in-process listing holds just these two kinds.
    for (std::string line; std::getline(stream, line);)
        if (!line.empty() && (line.front() == 'p' || line.front() == 'n'))
            kept += line + '\n';
    return kept;
}

// A kernel worker's name ends in what it works on at the moment ("kworker/u62:0-writeback"), which
// may change and change back between two listings.
std::string stableName(const std::string& command)
{
    constexpr std::string_view worker = "kworker/";
    return command.starts_with(worker) ? command.substr(0, command.find('-', worker.size())) : command;
}

// Names chosen to upset a line-based listing: control characters, a false end of the stat line's
// name field, broken UTF-8, the line separator U+2028, blanks at either end and no name at all.
const std::vector<std::string> hostileNames = { "python\tx", "python\nx", "python) S 1 (x", "python\xff\xfe",
    "python\xc3\xa9t\xc3\xa9", "lm studio x ", " python", "ssh/evil", "python\\x", "pyth\xe2\x80\xa8x", "" };

TEST(ProcessListers, GiveTheProcessToolsLinesForTheSameProcesses)
{
    const NamedChildren children(hostileNames);
    // Processes come and go on a busy machine: those in both in-process listings around the tool's
    // run, unchanged, must be the tool's too, with the same parent and name and an elapsed time
    // at most one second apart.
    const auto before = processLines(OBXProcessListers::processes().output);
    const auto toolRun = tool("/bin/ps", OBXProcessListers::processToolArguments);
    const auto after = processLines(OBXProcessListers::processes().output);
    ASSERT_EQ(toolRun.status, 0);
    const auto fromTool = processLines(toolRun.output);

    std::size_t compared = 0;
    for (const auto& [pid, line] : before) {
        const auto later = after.find(pid);
        if (later == after.end() || later->second.command != line.command || later->second.parentPID != line.parentPID)
            continue;
        const auto listed = fromTool.find(pid);
        ASSERT_NE(listed, fromTool.end()) << pid << " " << line.command;
        EXPECT_EQ(listed->second.parentPID, line.parentPID) << pid;
        EXPECT_EQ(stableName(listed->second.command), stableName(line.command)) << pid;
        EXPECT_GE(elapsedSeconds(listed->second.elapsed), elapsedSeconds(line.elapsed) - 1) << pid;
        EXPECT_LE(elapsedSeconds(listed->second.elapsed), elapsedSeconds(later->second.elapsed) + 1) << pid;
        ++compared;
    }
    for (const pid_t child : children.pids())
        EXPECT_TRUE(before.contains(child) && fromTool.contains(child)) << child;
    EXPECT_GE(compared, hostileNames.size() + 1);
    EXPECT_EQ(before.at(getpid()).parentPID, getppid());
}

TEST(ProcessListers, GiveTheSocketToolsLinesForTheSameListeners)
{
    // One specific and one wildcard address per family, since a wildcard is printed as "*" and a
    // specific IPv6 address in brackets.
    const Listener loopback(AF_INET, "127.0.0.1");
    const Listener everywhere(AF_INET, "0.0.0.0");
    const Listener loopbackSix(AF_INET6, "::1");
    const Listener everywhereSix(AF_INET6, "::");
    // An attempt counts when the tool printed the same before and after the in-process listing.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto toolBefore = tool("/usr/bin/lsof", OBXProcessListers::socketToolArguments);
        // Listed anew in each attempt, because a listener that started since the last one would be
        // missing from an older set of pids.
        const auto everyPID = pidsOf(processLines(OBXProcessListers::processes().output));
        const auto inProcess = OBXProcessListers::listeningSockets(everyPID);
        const auto toolAfter = tool("/usr/bin/lsof", OBXProcessListers::socketToolArguments);
        if (toolBefore.status != toolAfter.status || toolBefore.output != toolAfter.output)
            continue;
        EXPECT_EQ(inProcess.status, toolBefore.status);
        EXPECT_EQ(inProcess.output, processAndNameLines(toolBefore.output));
        // Equal texts could both lack this process, so its own entry is looked for separately.
        EXPECT_NE(inProcess.output.find("p" + std::to_string(getpid()) + "\n"), std::string::npos);
        return;
    }
    FAIL() << "the machine's listeners never held still";
}

// The listening sockets of the kernel's TCP tables, by inode.
std::set<std::pair<std::uint64_t, std::string>> tableListeners()
{
    std::set<std::pair<std::uint64_t, std::string>> sockets;
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream file(table);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const auto& socket : OBXTcpTable::listening(content))
            sockets.emplace(socket.inode, socket.name);
    }
    return sockets;
}

TEST(ProcessListers, SocketDiagnosticsGiveTheListenersOfTheTcpTables)
{
    const Listener loopback(AF_INET, "127.0.0.1");
    const Listener loopbackSix(AF_INET6, "::1");
    struct stat own { };
    ASSERT_EQ(fstat(loopback.descriptor(), &own), 0);
    // An attempt counts when the tables held still around the kernel's answer.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto before = tableListeners();
        const auto answered = OBXSocketDiagnostics::listeningTcpSockets();
        if (tableListeners() != before)
            continue;
        ASSERT_TRUE(answered);
        std::set<std::pair<std::uint64_t, std::string>> sockets;
        for (const auto& socket : *answered)
            sockets.emplace(socket.inode, socket.name);
        EXPECT_EQ(sockets, before);
        EXPECT_TRUE(std::ranges::any_of(sockets,
            [&](const auto& socket) { return socket.first == own.st_ino && socket.second.starts_with("127.0.0.1:"); }));
        return;
    }
    FAIL() << "the machine's listeners never held still";
}

TEST(ProcessListers, ListOnlyTheOwnersAskedForButGiveTheWholeMachinesStatus)
{
    // Created first, the child holds no copy of the socket.
    const NamedChildren child({ "ollama" });
    const Listener loopback(AF_INET, "127.0.0.1");
    const std::int64_t childPID = child.pids().at(0);

    // The second pid is above the largest Linux allows, so it stands for an owner that does not
    // exist and must not cause a failure.
    const auto others = OBXProcessListers::listeningSockets(std::vector<std::int64_t> { childPID, 999'999'999 });
    EXPECT_EQ(others.status, 0) << "this test listens";
    EXPECT_EQ(others.output, "");
    // The same pid twice must still give one entry, which the count of 'p' below confirms.
    const auto own = OBXProcessListers::listeningSockets(std::vector<std::int64_t> { getpid(), getpid() });
    EXPECT_EQ(own.status, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix test that leaves
    // the port open.
    EXPECT_EQ(own.output.rfind("p" + std::to_string(getpid()) + "\nn127.0.0.1:", 0), 0u) << own.output;
    EXPECT_EQ(std::count(own.output.begin(), own.output.end(), 'p'), 1);
}

// Many short-lived processes end between the listing of "/proc" and the reading of their files.
// On a busy machine a listing may also reach its time-out, which ends it as the tool's would.
TEST(ProcessListers, KeepListingWhileThousandsOfProcessesComeAndGo)
{
    // These live through all rounds, so each complete listing must hold them, while the thread
    // below keeps other processes starting and ending.
    const NamedChildren sleepers(std::vector<std::string>(1000, "ollama-sleeper"));
    const std::vector<std::int64_t> sleeperPIDs(sleepers.pids().begin(), sleepers.pids().end());
    std::atomic<bool> stop = false;
    std::thread churn([&] {
        while (!stop) {
            // Each pass forks 20 children and, at the end of the scope, waits until they are gone.
            const NamedChildren brief(std::vector<std::string>(20, "python-brief"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (int round = 0; round < 3; ++round) {
        const auto result = OBXProcessListers::processes();
        ASSERT_TRUE(result.status == 0 || result.status == SIGTERM) << result.status;
        const auto lines = processLines(result.output);
        for (const pid_t pid : sleepers.pids())
            EXPECT_TRUE(result.status != 0 || (lines.contains(pid) && lines.at(pid).command == "ollama-sleeper"))
                << pid;
        // A process that ended while it was being read must be left out, not listed with empty
        // fields.
        for (const auto& [pid, line] : lines)
            EXPECT_FALSE(line.command.empty() && line.elapsed.empty()) << pid;
        const auto sockets = OBXProcessListers::listeningSockets(sleeperPIDs);
        // 0 means something on the machine listens and 1 that nothing does; either is possible
        // here, as the sleepers have no part in it.
        EXPECT_TRUE(sockets.status == 0 || sockets.status == 1 || sockets.status == SIGTERM) << sockets.status;
        EXPECT_EQ(sockets.output, "") << "the sleepers listen nowhere";
    }
    stop = true;
    // The thread has to end before `sleepers` is destroyed: its children inherit the write end of
    // the sleepers' pipe, and an open copy would keep the sleepers waiting.
    churn.join();
}

// Another user's descriptor folders cannot be read: their sockets are missing, as the tool's are,
// and nothing fails. Needs root, to become someone else.
TEST(ProcessListers, PassOverDescriptorFoldersThatCannotBeRead)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the lister as another user";
    const Listener loopback(AF_INET, "127.0.0.1");
    // The child reports through a pipe because a failed expectation inside it would not reach this
    // process's test result.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // The status covers the whole machine, so a copy of the socket in this child, whose own
        // descriptors it may read, could turn the expected 1 into 0.
        close(loopback.descriptor());
        // The group goes first: after setuid the process no longer has the right to change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const std::int64_t owner = getppid();
        const auto sockets = OBXProcessListers::listeningSockets(std::vector<std::int64_t> { owner });
        const auto processes = OBXProcessListers::processes();
        // Status, socket output and whether the parent was listed, joined by "|". The last part
        // shows that the process listing still works for another user's process.
        const std::string text = std::to_string(sockets.status) + "|" + sockets.output + "|"
            + (processLines(processes.output).contains(owner) ? "listed" : "missing");
        const ssize_t written = write(report[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    // Without this the loop below would never see end of file, since this process would itself
    // hold a write end.
    close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit code 2 means the user could not be changed, 3 that the report was not written whole.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Only another user's processes listen, so nothing was found: the tool's status for that.
    EXPECT_EQ(text, "1||listed");
}

} // namespace
