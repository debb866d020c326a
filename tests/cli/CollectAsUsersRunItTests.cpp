// obx-collect run the ways people run commands: at a terminal, in the background, in a pipe, with
// Ctrl-C, with a closed terminal and with mistakes on the command line.
#include "CollectMachine.hpp"
#include "core/collection/readers/SavedPromptSelection.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

using namespace std::chrono_literals;

namespace {

// Matches an events file inside a package's top folder, such as
// "Corvantide-OBX-abc/source-2-events.jsonl". The tests count these entries to learn how many
// server logs were really included.
const std::regex eventsEntry(R"(Corvantide-OBX-[^/]+/source-\d+-events\.jsonl)");

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each search resumes after the previous match, so overlaps are not counted: "aa" occurs twice in
// "aaaa". The part must not be empty, because the search would then stay in place.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The folder gets read and search permission for everyone and write permission for no one. Root is
// not bound by these bits, so the tests that use this run the command as an unprivileged user.
std::filesystem::path makeReadOnlyFolder(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec | std::filesystem::perms::group_read
            | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
            | std::filesystem::perms::others_exec);
    return folder;
}

// Waits until a collection folder is created in `folder`; false after 30 seconds.
bool waitForCollectionFolder(int watch)
{
    // The buffer is aligned for inotify_event because its bytes are read through a pointer to that
    // type. It has room for many events, as one read can return several.
    alignas(inotify_event) char buffer[4096];
    pollfd entry { watch, POLLIN, 0 };
    // The 30 seconds apply to each wait for events, so unrelated files created in the folder start
    // them again.
    while (poll(&entry, 1, 30'000) > 0) {
        const ssize_t count = read(watch, buffer, sizeof buffer);
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // An event without a name has length 0, so the length is tested before the name is
            // read.
            if (event->len > 0 && std::string(event->name).starts_with("Corvantide-OBX-"))
                return true;
            // Events vary in size: the header is followed by `len` bytes holding the name and its
            // padding. Stepping by the header alone would land in the middle of a name.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

} // namespace

// Ctrl-C signals the whole foreground process group, so listers started in that group would be
// killed along with a sample. The test looks for such deaths in the package, where each ownership
// record keeps the exit statuses of both tools.
TEST(CollectAsUsersRunItTests, CtrlCAtTheTerminalNeverEndsTheToolsOfASample)
{
    // The keys keep coming while the last sample runs the process and socket listers.
    Machine machine;
    const auto output = machine.work / "interrupted.cvdiag";
    const auto report = machine.onTerminal({ "expect:Samples: 2 ", "interrupt:0.01" },
        { OBX_COLLECT_PATH, "--interval", "0.05", "--output", output.string() });
    // The screen is no record here: each interrupt flushes the terminal's pending output.
    ASSERT_EQ(report["status"], 0) << report.dump();
    const auto package = inspect(output);
    const auto ownership = lines(package["texts"]["ownership-timeline.jsonl"].get<std::string>());
    // Without any records the loop below would check nothing and still pass.
    ASSERT_FALSE(ownership.empty());
    for (const auto& line : ownership) {
        const auto record = Json::parse(line);
        // A tool ended by the key would leave SIGINT as its status. Other failures are not this
        // test's concern, so the status is compared with that one value.
        EXPECT_NE(record["processStatus"], SIGINT) << line;
        EXPECT_NE(record["listenerStatus"], SIGINT) << line;
    }
}

// An interactive shell has job control, so a background job that reads the terminal is stopped by
// the system. The shell would then list it as "Stopped". The expected echoes use sums, such as
// $((1+1)) for "typed-2", because the terminal also shows the typed line, and that must not
// satisfy the expectation.
TEST(CollectAsUsersRunItTests, InTheBackgroundOfAShellItNeitherReadsTheTerminalNorStops)
{
    Machine machine;
    std::filesystem::create_directories(machine.home / "Downloads");
    // The shell's next commands are typed while the job runs; each echo proves its command ran.
    const auto report = machine.onTerminal(
        {
            "send:\"$OBX_COLLECT\" --interval 0.1 2>errors.txt &\\n",
            "sleep:1",
            "send:echo typed-$((1+1))\\n",
            "expect:typed-2",
            "sleep:0.5",
            "send:jobs; echo listed-$((2+2))\\n",
            "expect:listed-4",
            "send:kill -TERM %1; wait %1; status=$?; echo waited-$((6*7)) $status\\n",
            "expect:waited-42",
            "send:exit\\n",
        },
        { "/bin/bash", "--norc", "--noprofile", "-i" });
    const std::string screen = report["screen"];
    EXPECT_EQ(report["timedOut"], nullptr) << screen;
    EXPECT_FALSE(contains(screen, "Stopped")) << screen;
    // The 0 after the mark is the job's own status from `wait`: a terminated background run still
    // finishes normally.
    EXPECT_TRUE(contains(screen, "waited-42 0")) << screen;

    // The job's messages were redirected to this file, which keeps them out of the shell's screen
    // and lets them be checked separately.
    const auto errors = readFile(machine.work / "errors.txt");
    EXPECT_TRUE(contains(errors, "typed commands are off")) << errors;
    EXPECT_EQ(Machine::packagesIn(machine.home / "Downloads").size(), 1U) << errors;
    EXPECT_TRUE(machine.collectionFolders().empty());
}

// A hangup ends a process by default. Here it has to act as a request to finish, so the run must
// exit with 0, leave one valid package and remove its collection folder.
TEST(CollectAsUsersRunItTests, ClosingTheTerminalFinishesAndPackages)
{
    Machine machine;
    // No output path is given, so the package goes to Downloads. The folder is created first
    // because the temporary directory is used when Downloads cannot take the package.
    std::filesystem::create_directories(machine.home / "Downloads");
    const auto report
        = machine.onTerminal({ "expect:Samples: 1 ", "hangup" }, { OBX_COLLECT_PATH, "--interval", "0.1" });
    EXPECT_EQ(report["status"], 0) << report.dump();
    const auto packages = Machine::packagesIn(machine.home / "Downloads");
    ASSERT_EQ(packages.size(), 1U);
    EXPECT_TRUE(inspect(packages[0])["valid"].get<bool>());
    EXPECT_TRUE(machine.collectionFolders().empty());
}

TEST(CollectAsUsersRunItTests, AReaderThatGoesAwayNeverEndsTheCollection)
{
    Machine machine;
    // `head` leaves after two lines, so later messages are written to a pipe that nobody reads,
    // which by default kills the writer. PIPESTATUS[0] passes on the collector's own status; the
    // pipeline's would be that of `head`.
    auto run = CollectProcess::inShell(
        R"("$OBX_COLLECT" --samples 3 --interval 0.05 --output piped.cvdiag 2>&1 | head -n 2; exit ${PIPESTATUS[0]})",
        machine.home, machine.temporary, machine.work);
    EXPECT_EQ(run->wait(), 0) << run->standardError();
    // Exactly two lines show that the reader did leave early, with the collection still to be
    // finished.
    EXPECT_EQ(lines(run->standardOutput()).size(), 2U);
    EXPECT_TRUE(inspect(machine.work / "piped.cvdiag")["valid"].get<bool>());
    EXPECT_TRUE(machine.collectionFolders().empty());
}

// The signal is aimed at the short time just after the folder is created. The exact moment differs
// between runs, so it is tried three times, each on a new machine.
TEST(CollectAsUsersRunItTests, ASignalAsTheCollectionFolderAppearsStillEndsInAPackage)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Machine machine;
        std::filesystem::create_directories(machine.home / "Downloads");
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch is in place before the command starts, so the folder's creation cannot be
        // missed.
        ASSERT_GE(inotify_add_watch(watch, machine.temporary.c_str(), IN_CREATE), 0);
        // With a minute between samples and no sample limit, it is the signal that ends this run.
        auto run = machine.run({ "--interval", "60" });
        const bool created = waitForCollectionFolder(watch);
        // The signal is sent whether or not the folder was seen, and the result is asserted
        // afterwards, so the process is told to stop even when the test is about to fail.
        run->signal(SIGTERM);
        close(watch);
        ASSERT_TRUE(created);
        EXPECT_EQ(run->wait(), 0) << run->standardError();
        EXPECT_TRUE(machine.collectionFolders().empty());
        EXPECT_EQ(Machine::packagesIn(machine.home / "Downloads").size(), 1U);
    }
}

// The mistakes have to be found before anything is collected. No collection folder may be left,
// and standard output stays empty because there is no package path to print.
TEST(CollectAsUsersRunItTests, ADestinationThatCannotTakeThePackageIsRefusedBeforeCollecting)
{
    Machine machine(CollectProcess::User::unprivileged);
    const auto readOnly = makeReadOnlyFolder(machine.root.path() / "read-only");
    struct Case {
        std::string output;
        std::string message;
    };
    // The cases are a folder without write permission, the working directory given as ".", and an
    // existing folder given by its full path. For ".", the message suggests a file name inside the
    // folder the command was run in.
    for (const auto& [output, message] : {
             Case { (readOnly / "support.cvdiag").string(),
                 "obx-collect: the folder for --output cannot be written to: " + readOnly.string() },
             Case { ".",
                 "obx-collect: --output names a folder; give the package's file name, such as "
                     + (machine.work / "support.cvdiag").string() },
             Case { machine.home.string(), "obx-collect: --output names a folder" },
         }) {
        auto run = machine.run({ "--output", output, "--samples", "1" });
        // 64 is the same status that an option without its value gives, so a bad destination
        // counts as a mistake on the command line and not as a failed collection.
        EXPECT_EQ(run->wait(), 64) << output;
        EXPECT_TRUE(contains(run->standardError(), message)) << run->standardError();
        EXPECT_FALSE(contains(run->standardError(), existingSentence));
        EXPECT_TRUE(run->standardOutput().empty());
        EXPECT_TRUE(machine.collectionFolders().empty());
    }
}

TEST(CollectAsUsersRunItTests, AReadOnlyDownloadsFolderSendsThePackageToTheTemporaryDirectory)
{
    Machine machine(CollectProcess::User::unprivileged);
    makeReadOnlyFolder(machine.home / "Downloads");
    auto run = machine.run({ "--samples", "1" });
    // Falling back to another folder is not an error. The status is 0, and the path printed on
    // standard output tells the user where the package went.
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    const std::filesystem::path package = lines(run->standardOutput()).at(0);
    EXPECT_EQ(package.parent_path(), machine.temporary);
    EXPECT_TRUE(inspect(package)["valid"].get<bool>());
}

// Running unprivileged matters here, since root could read the log whose permissions are removed
// below.
TEST(CollectAsUsersRunItTests, ServerLogsAreCheckedWhenGivenAndARefusedOneTakesNoPlace)
{
    Machine machine(CollectProcess::User::unprivileged);
    const auto& root = machine.root.path();
    const std::string logLine = "2026-03-04T05:06:07Z INFO started\n";
    writeFile(root / "good.log", logLine);
    writeFile(machine.home / "typed.log", logLine);
    writeFile(root / "unreadable.log", logLine);
    std::filesystem::permissions(root / "unreadable.log", std::filesystem::perms::none);
    std::filesystem::create_directories(root / "folder");
    // Opening a pipe that has no writer normally blocks, so the command must recognise the file's
    // kind without waiting for its content. "/dev/zero" is the opposite case: reading it would not
    // come to an end.
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);

    const std::vector<std::pair<std::string, std::string>> refused {
        { (root / "missing.log").string(), "it does not exist" },
        { (root / "folder").string(), "it is a folder" },
        { "/dev/zero", "it is not a regular file" },
        { (root / "fifo").string(), "it is not a regular file" },
        { (root / "unreadable.log").string(), "it cannot be read" },
    };
    // The long interval keeps the collection open while the typed commands are sent, and "finish"
    // ends it.
    std::vector<std::string> arguments { "--output", "logs.cvdiag", "--interval", "60" };
    for (const auto& [path, reason] : refused) {
        arguments.emplace_back("--add-log");
        arguments.push_back(path);
    }
    // After five refused logs, a good one still finds a place.
    arguments.emplace_back("--add-log");
    arguments.push_back((root / "good.log").string());
    auto run = machine.run(arguments);
    // Waiting for the first sample makes sure that the collection is under way before commands are
    // typed.
    ASSERT_TRUE(run->waitForError("Samples: 1 ")) << run->standardError();
    // No shell stands between the test and the command here, so the command has to turn "~" into
    // the home itself.
    run->send("log ~/typed.log");
    run->send("log ~/not-there.log");
    run->send("finish");
    ASSERT_EQ(run->wait(), 0) << run->standardError();

    const auto errors = run->standardError();
    for (const auto& [path, reason] : refused)
        EXPECT_TRUE(contains(errors, "obx-collect: server log not added, " + reason + ": " + path)) << errors;
    EXPECT_TRUE(contains(errors, "Server log added: " + (root / "good.log").string())) << errors;
    EXPECT_TRUE(contains(errors, "Server log added: " + (machine.home / "typed.log").string())) << errors;
    EXPECT_TRUE(
        contains(errors, "server log not added, it does not exist: " + (machine.home / "not-there.log").string()))
        << errors;
    // Two logs are included, the good one from the command line and the typed one. The five
    // refused at the start and the missing one typed later add no entry.
    EXPECT_EQ(countEntriesMatching(inspect(machine.work / "logs.cvdiag"), eventsEntry), 2U);
}

// Of seven requests, four are accepted and three name a file that is already in. If a repeat took
// a place, one of b, c and d would be turned away.
TEST(CollectAsUsersRunItTests, AServerLogGivenAgainIsRefusedAndTakesNoPlace)
{
    Machine machine;
    const auto& root = machine.root.path();
    const std::string logLine = "2026-03-04T05:06:07Z INFO started\n";
    for (const auto* name : { "a.log", "b.log", "c.log", "d.log" })
        writeFile(root / name, logLine);
    std::filesystem::create_symlink(root / "a.log", root / "link-to-a.log");

    // The same file by its name, by a second spelling and through a link, then typed again.
    const std::vector<std::string> again { (root / "a.log").string(), (root / "." / "a.log").string(),
        (root / "link-to-a.log").string() };
    // The three spellings go in together on the command line, so the first is accepted and the
    // other two are compared with it.
    std::vector<std::string> arguments { "--output", "again.cvdiag", "--interval", "60" };
    for (const auto& path : again) {
        arguments.emplace_back("--add-log");
        arguments.push_back(path);
    }
    auto run = machine.run(arguments);
    ASSERT_TRUE(run->waitForError("Samples: 1 ")) << run->standardError();
    // The typed repeat tests the same rule on the other way in, after the command line has been
    // dealt with.
    run->send("log " + (root / "a.log").string());
    // The refused repeats left three places.
    for (const auto* name : { "b.log", "c.log", "d.log" })
        run->send("log " + (root / name).string());
    run->send("finish");
    ASSERT_EQ(run->wait(), 0) << run->standardError();

    const auto errors = run->standardError();
    // The newline ends the path, so a longer name that starts the same way would not be counted.
    EXPECT_EQ(countOf(errors, "Server log added: " + (root / "a.log").string() + "\n"), 1U) << errors;
    // Starts at 1 because the first spelling is the one that was accepted. Each refusal repeats
    // the path as the user wrote it, not the file it leads to.
    for (std::size_t repeat = 1; repeat < again.size(); ++repeat)
        EXPECT_TRUE(contains(errors, "obx-collect: server log not added, it is already included: " + again[repeat]))
            << errors;
    // The two repeats on the command line were reported under their own spellings, so this plain
    // path appears in one refusal, that of the typed command.
    EXPECT_EQ(countOf(errors, "it is already included: " + (root / "a.log").string() + "\n"), 1U) << errors;
    for (const auto* name : { "b.log", "c.log", "d.log" })
        EXPECT_TRUE(contains(errors, "Server log added: " + (root / name).string())) << errors;
    EXPECT_FALSE(contains(errors, "four are already included")) << errors;
    EXPECT_EQ(countEntriesMatching(inspect(machine.work / "again.cvdiag"), eventsEntry), 4U);
}

TEST(CollectAsUsersRunItTests, LogsOfTheCommandLineAreInAPackageFinishedBeforeTheFirstSample)
{
    Machine machine;
    writeFile(machine.work / "x.log", "2026-03-04T05:06:07Z INFO started\n");
    // "finish" is already waiting on standard input when the command starts, so it can be read
    // before the first sample is taken. The log from the command line must be in the package even
    // then. Its relative path is resolved in the working folder.
    auto run = CollectProcess::inShell(
        R"(printf 'finish\n' | "$OBX_COLLECT" --add-log x.log --output early.cvdiag --interval 60)", machine.home,
        machine.temporary, machine.work);
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    EXPECT_EQ(countEntriesMatching(inspect(machine.work / "early.cvdiag"), eventsEntry), 1U);
}

TEST(CollectAsUsersRunItTests, AnOptionIsNeverTakenAsTheValueOfAnother)
{
    Machine machine;
    // Had "--collect-prompts" been taken as the file name, the run would have written a package
    // under that name and left prompts off without a word. The missing value has to be reported
    // instead.
    auto mistaken = machine.run({ "--output", "--collect-prompts", "--samples", "1" });
    EXPECT_EQ(mistaken->wait(), 64);
    EXPECT_TRUE(contains(mistaken->standardError(), "option --output needs a value"));
    EXPECT_FALSE(std::filesystem::exists(machine.work / "--collect-prompts"));
    EXPECT_TRUE(machine.collectionFolders().empty());

    // The equals sign ties the value to its option, so a name that begins with dashes can still be
    // given on purpose.
    auto meant = machine.run({ "--output=--odd-name", "--samples", "1" });
    ASSERT_EQ(meant->wait(), 0) << meant->standardError();
    EXPECT_EQ(meant->standardOutput(), (machine.work / "--odd-name").string() + "\n");
    EXPECT_TRUE(inspect(machine.work / "--odd-name")["valid"].get<bool>());
}

TEST(CollectAsUsersRunItTests, AVanishedCollectionFolderIsNotReportedAsKept)
{
    Machine machine;
    auto run = machine.run({ "--output", "never.cvdiag", "--interval", "60" });
    ASSERT_TRUE(run->waitForError("Samples: 1 "));
    // There must be exactly one folder, so the one removed below is certainly the one in use.
    const auto folders = machine.collectionFolders();
    ASSERT_EQ(folders.size(), 1U);
    std::filesystem::remove_all(folders[0]);
    run->send("finish");
    // The run began properly but could not save its package, so it ends with 1 and not with the 64
    // of a command-line mistake.
    EXPECT_EQ(run->wait(), 1);
    EXPECT_TRUE(contains(run->standardError(), notSavedSentence)) << run->standardError();
    // A failed package may otherwise point the user to the collected files. With the folder gone,
    // such a message would send them to a place that does not exist.
    EXPECT_FALSE(contains(run->standardError(), "kept")) << run->standardError();
    EXPECT_TRUE(run->standardOutput().empty());
}

TEST(CollectAsUsersRunItTests, PathsAreAbsoluteAndThePromptStatusFollowsPackaging)
{
    Machine machine;
    std::filesystem::create_directories(machine.work / "relative-tmp");
    // The process is built directly so that its temporary directory can be a relative path. No
    // Downloads folder has been created here, so the package lands in that directory.
    CollectProcess run({ "--samples", "1", "--collect-prompts" }, machine.home, "relative-tmp", machine.work);
    ASSERT_EQ(run.wait(), 0) << run.standardError();
    const std::filesystem::path package = lines(run.standardOutput()).at(0);
    // The printed path has to start at the working folder, although the directory was given as
    // "relative-tmp", so that it can be used from anywhere.
    EXPECT_EQ(package.parent_path(), machine.work / "relative-tmp");
    EXPECT_TRUE(std::filesystem::exists(package));
    const auto errors = lines(run.standardError());
    const auto packaging
        = std::find(errors.begin(), errors.end(), "Packaging\u2026 Ctrl-C is ignored until the package is written.");
    EXPECT_NE(packaging, errors.end()) << run.standardError();
    // The status is compared with the last line of the messages, which puts it after the packaging
    // line found above.
    EXPECT_EQ(errors.back(), OBXSavedPrompts::noStoreStatus);
}
