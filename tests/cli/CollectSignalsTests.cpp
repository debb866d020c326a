// obx-collect heeds every signal whatever the moment, outlives no tool, and tells the truth about
// what was saved: signals before the collection begins, nohup, a log typed too late, and a file
// system that refuses to change permissions.
#include "CollectMachine.hpp"
#include "InstalledCopies.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool says(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Mounting in a private mount namespace needs root and the tools; the tests skip without them.
std::optional<std::string> cannotMountPrivately(const std::vector<std::string>& tools)
{
    if (geteuid() != 0)
        return "mounting in a private mount namespace needs root";
    for (const auto& tool : tools) {
        if (access(tool.c_str(), X_OK) != 0)
            return tool + " is not installed";
    }
    return std::nullopt;
}

std::string quoted(const std::filesystem::path& path)
{
    std::string text = "'";
    // Inside single quotes a quote cannot be escaped, so each one closes the string, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (const char character : path.string())
        text += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return text + "'";
}

// Runs `script` with /bin/sh in a private mount namespace; "$OBX_COLLECT" names obx-collect.
std::unique_ptr<CollectProcess> inMountNamespace(const Machine& machine, const std::string& script)
{
    // Keeping the script in a file avoids quoting it a second time for bash. exec and unshare both
    // replace the process in place, so the pid stays the same. A script that itself ends in exec
    // therefore receives the signals directly.
    const auto file = machine.root.path() / "in-namespace.sh";
    writeFile(file, script);
    return CollectProcess::inShell(
        "exec unshare -m --propagation private /bin/sh " + quoted(file), machine.home, machine.temporary, machine.work);
}

pid_t waitForPid(const std::filesystem::path& file)
{
    // Up to 1500 tries 20 ms apart, about 30 seconds. The shell creates the file before echo fills
    // it, so an empty file just means another try.
    for (int attempt = 0; attempt < 1500; ++attempt) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0)
            return pid;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

bool processEndsSoon(pid_t pid)
{
    // 250 tries 20 ms apart give the process about 5 seconds. A missing stat file means it is
    // gone.
    for (int attempt = 0; attempt < 250; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text))
            return true;
        // The state letter follows the name in parentheses. In "42 (sleep) Z 1" the ") " is at
        // index 9, so index 11 holds the Z of a process that has ended but is not yet reaped.
        if (const auto state = text.find(") "); state != std::string::npos && text.compare(state + 2, 1, "Z") == 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

} // namespace

TEST(CollectSignalsTests, ASignalBeforeTheCollectionBeginsEndsItWithNothingCollected)
{
    if (const auto reason = cannotMountPrivately({ "/usr/bin/unshare", "/usr/bin/mount" }))
        GTEST_SKIP() << *reason;
    Machine machine;
    std::filesystem::create_directories(machine.home / "Downloads");
    OBXInstalledCopies::makeHomeWithCopies(machine.home);
    // A signature assessment that hangs keeps the collection from beginning until its time-out.
    const auto fakeTools = machine.root.path() / "fake-sbin";
    const auto assessmentPid = machine.root.path() / "assessment.pid";
    // exec keeps the shell's pid, so the number written to the file is that of the sleeping
    // process itself.
    writeFile(fakeTools / "spctl", "#!/bin/sh\necho $$ > " + quoted(assessmentPid) + "\nexec sleep 60\n");
    std::filesystem::permissions(fakeTools / "spctl", std::filesystem::perms::owner_all);
    // The leftmost lower layer wins, so the fake spctl hides any real one while the rest of
    // /usr/sbin stays visible. The mount exists in this namespace alone. Exit status 97 tells a
    // failed mount from a failure of the collector.
    auto run = inMountNamespace(machine,
        "mount -t overlay overlay -o lowerdir=" + quoted(fakeTools) + ":/usr/sbin /usr/sbin || exit 97\n"
            + "exec \"$OBX_COLLECT\" --interval 60\n");
    // Once the pid is written, the collector is held up in the assessment, so the signals below
    // arrive before the collection begins.
    const pid_t assessment = waitForPid(assessmentPid);
    ASSERT_GT(assessment, 0) << run->standardError();

    run->signal(SIGUSR1);
    // Waiting for this message before sending SIGTERM shows that SIGUSR1 was handled separately
    // and did not end the run.
    EXPECT_TRUE(run->waitForError("SIGUSR1 ignored: the collection has not begun", 1, 30s)) << run->standardError();
    run->signal(SIGTERM);
    // The 30 seconds allowed here are shorter than the fake tool's 60-second sleep.
    EXPECT_EQ(run->wait(30s), 5) << run->standardError();
    EXPECT_TRUE(says(run->standardError(), "stopped by SIGTERM before the collection began; nothing was collected"))
        << run->standardError();
    EXPECT_FALSE(says(run->standardError(), "Samples:")) << run->standardError();
    EXPECT_TRUE(run->standardOutput().empty());
    EXPECT_TRUE(machine.collectionFolders().empty());
    EXPECT_TRUE(Machine::packagesIn(machine.home / "Downloads").empty());
    // The hanging tool ends with the command, not at its time-out.
    EXPECT_TRUE(processEndsSoon(assessment));
}

TEST(CollectSignalsTests, UnderNohupAHangupIsIgnoredAndTheCollectionGoesOn)
{
    Machine machine;
    // nohup sets SIGHUP to ignored and then executes the command, and that setting survives
    // execve. Both exec steps keep the pid, so the signals below reach the collector and not a
    // shell around it.
    auto run = CollectProcess::inShell(R"(exec nohup "$OBX_COLLECT" --interval 0.2 --output kept.cvdiag)", machine.home,
        machine.temporary, machine.work);
    ASSERT_TRUE(run->waitForError("Samples: 1 ")) << run->standardError();
    run->signal(SIGHUP);
    // A mark answered after the hangup shows that the process lives on and still reads its input.
    run->send("mark");
    EXPECT_TRUE(run->waitForError("Marked stops: 1", 1, 30s)) << run->standardError();
    run->signal(SIGTERM);
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    EXPECT_TRUE(inspect(machine.work / "kept.cvdiag")["valid"].get<bool>());
}

TEST(CollectSignalsTests, ALogTypedAfterFinishIsRefusedNotAcknowledged)
{
    Machine machine;
    const auto log = machine.work / "late.log";
    writeFile(log, "2026-03-04T05:06:07Z INFO started\n");
    auto run = machine.run({ "--interval", "60", "--output", "late.cvdiag" });
    ASSERT_TRUE(run->waitForError("Samples: 1 ")) << run->standardError();
    // Both commands go out in one write, so the log line is normally already waiting when "finish"
    // is read. send adds the final newline.
    run->send("finish\nlog " + log.string());
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    const auto errors = run->standardError();
    EXPECT_TRUE(says(errors, "obx-collect: server log not added, packaging has begun: " + log.string())) << errors;
    EXPECT_FALSE(says(errors, "Server log added")) << errors;
    // The message alone would not prove the refusal, so the package is also searched for events
    // from a log source.
    EXPECT_FALSE(hasEntryMatching(inspect(machine.work / "late.cvdiag"), std::regex(R"(.*/source-\d+-events\.jsonl)")));
}

TEST(CollectSignalsTests, APackageOnAFileSystemThatRefusesChmodIsReportedSaved)
{
    if (const auto reason = cannotMountPrivately({ "/usr/bin/unshare", "/usr/bin/bindfs", "/usr/bin/umount" }))
        GTEST_SKIP() << *reason;
    Machine machine;
    const auto backing = machine.root.path() / "backing";
    const auto mounted = machine.root.path() / "refusing";
    std::filesystem::create_directories(backing);
    std::filesystem::create_directories(mounted);
    const auto package = mounted / "refusing.cvdiag";
    // The collector is not started with exec here, because the shell must unmount afterwards. Its
    // status is saved first, since umount would otherwise replace it as the script's result.
    auto run = inMountNamespace(machine,
        "bindfs --chmod-deny " + quoted(backing) + " " + quoted(mounted) + " || exit 97\n"
            + "\"$OBX_COLLECT\" --samples 1 --output " + quoted(package) + "\nstatus=$?\numount " + quoted(mounted)
            + "\nexit $status\n");
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    EXPECT_EQ(run->standardOutput(), package.string() + "\n");
    EXPECT_FALSE(says(run->standardError(), notSavedSentence)) << run->standardError();
    // The mount was visible only inside the namespace, so the package is checked through the
    // backing folder. As chmod was refused, the mode 0600 has to come from the file's creation.
    const auto saved = backing / "refusing.cvdiag";
    EXPECT_EQ(fileMode(saved), 0600U);
    EXPECT_TRUE(inspect(saved)["valid"].get<bool>());
    EXPECT_TRUE(machine.collectionFolders().empty());
}

TEST(CollectSignalsTests, MovedToTheBackgroundWithCtrlZAndBgItNeverStopsOnTheTerminal)
{
    Machine machine;
    // The terminal echoes typed input, so waiting for plain text would match the typing itself.
    // The arithmetic avoids that: "typed-2" and "waited-42" appear only once the shell has run the
    // line. \x1a is Ctrl-Z, and errors go to a file to keep progress lines off the screen.
    const auto report = machine.onTerminal(
        {
            "send:\"$OBX_COLLECT\" --interval 0.2 --output moved.cvdiag 2>errors.txt\\n",
            "sleep:1.5",
            "send:\\x1a",
            "expect:Stopped",
            "send:bg\\n",
            "sleep:0.5",
            // The shell reads this line; a collector that still read the terminal would stop on it.
            "send:echo typed-$((1+1))\\n",
            "expect:typed-2",
            "sleep:1",
            "send:kill -TERM %1; wait %1; echo waited-$((6*7)) $?\\n",
            "expect:waited-42",
            "send:exit\\n",
        },
        { "/bin/bash", "--norc", "--noprofile", "-i" });
    const std::string screen = report["screen"];
    EXPECT_EQ(report["timedOut"], nullptr) << screen;
    // bash uses these words for a background job that was stopped for reading the terminal.
    EXPECT_FALSE(says(screen, "tty input")) << screen;
    // The 0 is the status of `wait %1`, so the collector ended successfully after SIGTERM.
    EXPECT_TRUE(says(screen, "waited-42 0")) << screen;
    EXPECT_TRUE(inspect(machine.work / "moved.cvdiag")["valid"].get<bool>()) << readFile(machine.work / "errors.txt");
}
