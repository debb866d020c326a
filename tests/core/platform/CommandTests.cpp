// Tests of the command runner: status and output, time-outs, process groups, stopping and stale outputs.
#include "core/platform/Command.hpp"

#include "TestSupport.hpp"
#include "core/support/UniqueFd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

// Runs real system tools through OBXCommand and checks the status, the output and what is left
// behind. The fixture points TMPDIR at a directory of its own, and TearDown requires that
// directory to be empty and the test process to have no children, so a test must remove the files
// it makes itself. stopAll is tested in a forked child because it also refuses later runs in the
// process that calls it.
class Command : public ::testing::Test {
protected:
    TemporaryDirectory temporary;
    void SetUp() override { setenv("TMPDIR", temporary.path().c_str(), 1); }
    void TearDown() override
    {
        unsetenv("TMPDIR");
        // Every run leaves neither its output file nor an unreaped child behind.
        EXPECT_TRUE(fs::is_empty(temporary.path()));
        // With no children at all, waitpid gives -1 and ECHILD. It would give 0 for a child still
        // running and a pid for one that ended unreaped.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
};

TEST_F(Command, ReportsStatusAndInterleavedOutput)
{
    EXPECT_EQ(OBXCommand::run("/bin/true", {}, 3).status, 0);
    EXPECT_EQ(OBXCommand::run("/bin/true", {}, 3).output, "");
    const auto both = OBXCommand::run("/bin/sh", { "-c", "echo out; echo err >&2; exit 3" }, 3);
    EXPECT_EQ(both.status, 3);
    EXPECT_EQ(both.output, "out\nerr\n");
    // Arguments pass unchanged, without a shell.
    const auto literal = OBXCommand::run("/bin/echo", { "$HOME", "a b", "*" }, 3);
    EXPECT_EQ(literal.output, "$HOME a b *\n");
}

TEST_F(Command, StandardInputIsTheNullDevice)
{
    // Without arguments cat copies its input until the end, so it finishes with 0 at once only if
    // the input is empty.
    EXPECT_EQ(OBXCommand::run("/bin/cat", {}, 3).status, 0);
}

TEST_F(Command, ToolsThatCannotStartGiveMinusOne)
{
    // A missing file, a bare name that is not looked up in PATH, and a file that is not a program.
    for (const char* path : { "/no/such/tool", "true", "/etc/hostname" }) {
        const auto result = OBXCommand::run(path, {}, 3);
        EXPECT_EQ(result.status, -1) << path;
        EXPECT_EQ(result.output, "") << path;
    }
}

TEST_F(Command, MissingTemporaryDirectoryGivesMinusOne)
{
    setenv("TMPDIR", (temporary.path() / "missing").c_str(), 1);
    EXPECT_EQ(OBXCommand::run("/bin/true", {}, 3).status, -1);
}

TEST_F(Command, OverrunningToolsAreStopped)
{
    const auto polite = OBXCommand::run("/bin/sleep", { "30" }, 0.2);
    // A tool ended by a signal reports the signal's number: 15 is SIGTERM.
    EXPECT_EQ(polite.status, 15);

    const auto started = std::chrono::steady_clock::now();
    // The shell ignores SIGTERM and loops without starting anything, so only SIGKILL, 9, ends it.
    // What it printed before that is kept.
    const auto stubborn = OBXCommand::run("/bin/sh", { "-c", "trap '' TERM; echo started; while :; do :; done" }, 0.3);
    EXPECT_EQ(stubborn.status, 9);
    EXPECT_EQ(stubborn.output, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(Command, LongOutputKeepsOnlyTheTailFromALineBoundary)
{
    // These numbers take about 1.29 million bytes, well over the 512,000 that are kept.
    const auto result = OBXCommand::run("/usr/bin/seq", { "1", "200000" }, 10);
    EXPECT_EQ(result.status, 0);
    EXPECT_LE(result.output.size(), 512'000u);
    EXPECT_GT(result.output.size(), 500'000u);
    EXPECT_TRUE(result.output.ends_with("\n199999\n200000\n"));
    const auto firstLine = result.output.substr(0, result.output.find('\n'));
    EXPECT_EQ(std::to_string(std::stoi(firstLine)), firstLine);
    // Catches a first line cut in the middle: 126900 shortened to 6900 passes the check above, but
    // the next line would be 126901, not 6901.
    EXPECT_EQ(std::stoi(firstLine) + 1, std::stoi(result.output.substr(firstLine.size() + 1)));
}

TEST_F(Command, InvalidUtf8IsReplaced)
{
    const auto result = OBXCommand::run("/usr/bin/printf", { "a\\377b" }, 3);
    // The byte 0xFF never occurs in UTF-8 and becomes the replacement character U+FFFD. The
    // literal is split because "b" would otherwise be read as part of the hex escape.
    EXPECT_EQ(result.output,
        "a\xEF\xBF\xBD"
        "b");
}

namespace {

// A killed orphan may linger as a zombie until init reaps it.
bool isGoneOrZombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    // The state letter follows the name in parentheses: in "123 (sleep) Z 1" the match is at 10
    // and the letter at 12.
    const auto state = text.find(") ");
    return state != std::string::npos && text.compare(state + 2, 1, "Z") == 0;
}

bool processEndsSoon(pid_t pid)
{
    // A killed process does not vanish at once, so it gets up to three seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!isGoneOrZombie(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(20'000);
    }
    return true;
}

} // namespace

TEST_F(Command, ToolsRunInAProcessGroupOfTheirOwn)
{
    // A terminal's Ctrl-C reaches the collector's group only, never a running tool.
    const auto result = OBXCommand::run("/bin/sh", { "-c", "ps -o pgid= -p $$" }, 3);
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(std::stol(result.output), static_cast<long>(getpgrp()));

    // One that reached it in the instant before it left the group stays blocked.
    const auto mask = OBXCommand::run("/bin/grep", { "SigBlk", "/proc/self/status" }, 3);
    ASSERT_EQ(mask.status, 0);
    // The mask is hexadecimal, with signal n at bit n - 1: SIGINT, 2, is the bit of value 2.
    const auto blocked = std::stoull(mask.output.substr(mask.output.find(':') + 1), nullptr, 16);
    for (const int terminalSignal : { SIGINT, SIGQUIT, SIGTSTP, SIGHUP })
        EXPECT_TRUE(blocked & (1ULL << (terminalSignal - 1))) << terminalSignal;
}

TEST_F(Command, ATimeOutStopsEverythingTheToolStarted)
{
    // The tool ends politely while something it started ignores the request; both are gone after.
    for (const char* script : { "sleep 30 & echo $!; wait", "(trap '' TERM; exec sleep 30) & echo $!; wait",
             "trap '' TERM; (exec sleep 30) & echo $!; wait" }) {
        const auto result = OBXCommand::run("/bin/sh", { "-c", script }, 0.3);
        EXPECT_TRUE(result.status == 15 || result.status == 9) << script << " " << result.status;
        // The script prints the background process's pid with $!, and that process must be gone
        // too, not just the shell.
        const pid_t started = static_cast<pid_t>(std::stol(result.output));
        EXPECT_TRUE(processEndsSoon(started)) << script;
    }
}

namespace {

// Runs `body` in a child process and returns its exit status; the child's own tools are its
// children, not the test's.
template <typename Body> int inChildProcess(Body body)
{
    const pid_t child = fork();
    // _exit leaves the child without running the exit handlers or flushing the buffers it
    // inherited from the test process.
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives 128 plus its number, so a crash is never taken for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t waitForPid(const fs::path& file)
{
    // Up to 250 waits of 20 ms, about five seconds. A file that exists but is still empty fails
    // the extraction and is tried again.
    for (int attempt = 0; attempt < 250; ++attempt) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0)
            return pid;
        usleep(20'000);
    }
    return -1;
}

} // namespace

TEST_F(Command, AToolDiesWithAKilledCollector)
{
    const auto pidFile = temporary.path() / "tool.pid";
    // exec keeps the pid, so the number the shell writes is also that of sleep.
    const std::string script = "echo $$ > '" + pidFile.string() + "'; exec sleep 30";
    const pid_t collector = fork();
    ASSERT_GE(collector, 0);
    if (collector == 0) {
        OBXCommand::run("/bin/sh", { "-c", script }, 60);
        _exit(0);
    }
    const pid_t tool = waitForPid(pidFile);
    // SIGKILL cannot be caught, so the collector gets no chance to stop its tool. It is killed and
    // reaped before the pid is asserted, so a failure there leaves no collector behind.
    kill(collector, SIGKILL);
    waitpid(collector, nullptr, 0);
    ASSERT_GT(tool, 0);
    EXPECT_TRUE(processEndsSoon(tool));
    fs::remove(pidFile);
    // Its output file is left for the next start to remove.
    for (const auto& entry : fs::directory_iterator(temporary.path()))
        fs::remove(entry.path());
}

TEST_F(Command, StoppingAllEndsRunningToolsAndStartsNoMore)
{
    const auto pidFile = temporary.path() / "tool.pid";
    const int status = inChildProcess([&] {
        int toolStatus = 0;
        std::thread runner([&] {
            toolStatus = OBXCommand::run("/bin/sh", { "-c", "echo $$ > '" + pidFile.string() + "'; exec sleep 30" }, 60)
                             .status;
        });
        // Waits until the tool is running, so that stopAll has something to end.
        const pid_t tool = waitForPid(pidFile);
        OBXCommand::stopAll();
        // The join must come before toolStatus is read, since the other thread writes it.
        runner.join();
        const bool laterRunRefused = OBXCommand::run("/bin/true", {}, 3).status == -1;
        return tool > 0 && toolStatus == SIGKILL && laterRunRefused ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    fs::remove(pidFile);
}

TEST_F(Command, OnlyStaleUnheldOutputsOfThisUserAreRemoved)
{
    const auto old = [](const fs::path& file) {
        // Keeps the access time and moves the modification time back an hour.
        const timespec times[2] = { { 0, UTIME_OMIT }, { std::time(nullptr) - 3600, 0 } };
        utimensat(AT_FDCWD, file.c_str(), times, 0);
    };
    const std::string uuid = "0123ABCD-0123-4567-89AB-0123456789AB";
    const auto stale = temporary.path() / ("obx-command-" + uuid);
    const auto held = temporary.path() / ("obx-command-" + std::string("1") + uuid.substr(1));
    const auto fresh = temporary.path() / ("obx-command-" + std::string("2") + uuid.substr(1));
    const auto otherName = temporary.path() / "obx-command-notes.txt";
    for (const auto& file : { stale, held, fresh, otherName })
        std::ofstream(file) << "output";
    for (const auto& file : { stale, held, otherName })
        old(file);
    const UniqueFd holder(open(held.c_str(), O_RDONLY | O_CLOEXEC));
    // A flock lock belongs to the open file description, so it conflicts with a separate open of
    // the file even within this process.
    ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);

    OBXCommand::removeStaleOutputs();
    // Only this file is old, unlocked and named like an output; each of the others fails one of
    // these conditions.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(otherName));
    for (const auto& file : { held, fresh, otherName })
        fs::remove(file);
}
