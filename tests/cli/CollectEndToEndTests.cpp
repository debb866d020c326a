// The built obx-collect end to end: help, refusals, samples, signals, typed commands and its packages.
#include "CollectMachine.hpp"
#include "core/collection/session/Release.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

using namespace std::chrono_literals;

// Searches the help text for each topic separately, so wording and order may change as long as the
// topics stay. The version output is compared whole.
TEST(CollectEndToEndTests, HelpDocumentsTheContractAndVersionNamesTheRelease)
{
    Machine machine;
    auto help = machine.run({ "--help" });
    ASSERT_EQ(help->wait(), 0);
    const auto text = help->standardOutput();
    for (const char* topic : { "--output PATH", "--samples N", "--interval SECONDS", "--collect-prompts",
             "--add-log PATH", "SIGINT", "SIGTERM", "SIGUSR1", "finish", "mark", "log PATH", "discard", "12 hours",
             "$HOME", "$TMPDIR", "Exit status", "SIGHUP", "background", "typed commands are off", "--output=PATH", "~/",
             "Packaging\u2026", "--recover", "nohup", "bg", "nothing was collected" })
        EXPECT_NE(text.find(topic), std::string::npos) << topic;

    auto version = machine.run({ "--version" });
    ASSERT_EQ(version->wait(), 0);
    EXPECT_EQ(version->standardOutput(), "obx-collect " + OBXRelease::version() + " (" + OBXRelease::build() + ")\n");
    // Neither request may leave a collection folder in the temporary directory.
    EXPECT_TRUE(machine.collectionFolders().empty());
}

TEST(CollectEndToEndTests, ACommandLineItDoesNotUnderstandIsRefusedBeforeCollecting)
{
    Machine machine;
    // The `missing` folder is never created, so that case is well formed as text and can be
    // refused only by looking at the disk.
    for (const auto& arguments : std::vector<std::vector<std::string>> { { "--samples", "0" }, { "--interval", "-1" },
             { "--interval", "soon" }, { "--bogus" }, { "--output" },
             { "--output", (machine.root.path() / "missing" / "p.cvdiag").string() }, { "stray" } }) {
        auto run = machine.run(arguments);
        EXPECT_EQ(run->wait(), 64) << arguments.front();
        EXPECT_NE(run->standardError().find("obx-collect:"), std::string::npos);
        // Standard output carries the resulting path on success, so a refusal must print nothing
        // there that a script could take for one.
        EXPECT_TRUE(run->standardOutput().empty());
    }
    EXPECT_TRUE(machine.collectionFolders().empty());
}

TEST(CollectEndToEndTests, CollectsTheGivenSamplesAndLeavesOnePackage)
{
    Machine machine;
    const auto output = machine.root.path() / "out" / "support.cvdiag";
    // The parent folder has to exist before the start, because a missing one is refused with
    // status 64.
    std::filesystem::create_directories(output.parent_path());
    auto run = machine.run({ "--samples", "3", "--interval", "0.05", "--output", output.string() });
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    EXPECT_EQ(run->standardOutput(), output.string() + "\n");

    const auto errors = run->standardError();
    std::smatch match;
    std::size_t progressLines = 0;
    for (const auto& line : lines(errors)) {
        if (std::regex_match(line, match, progressLine)) {
            // The counter is raised before the comparison, so the first progress line must say 1,
            // the second 2, and so on without gaps or repeats.
            EXPECT_EQ(std::stoll(match[1]), static_cast<long long>(++progressLines));
        }
    }
    EXPECT_GE(progressLines, 3U);
    EXPECT_EQ(errors.find("Error"), std::string::npos);

    // The package is readable and writable by its owner alone, whatever it was collected from.
    EXPECT_EQ(fileMode(output), 0600U);
    EXPECT_TRUE(machine.collectionFolders().empty());
    const auto package = inspect(output);
    ASSERT_TRUE(package["valid"].get<bool>());
    // The first entry must be the top folder, its name ending in a slash; the loop below uses that
    // name as the prefix of all entries.
    const std::string folder = package["entries"][0]["name"];
    EXPECT_TRUE(std::regex_match(folder, std::regex(R"(Corvantide-OBX-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}/)")))
        << folder;
    for (const auto& entry : package["entries"]) {
        const std::string name = entry["name"];
        EXPECT_TRUE(name.starts_with(folder)) << name;
        // The modes are octal, while the JSON holds plain numbers: 0700 compares as 448 and 0600
        // as 384.
        const int expected = entry["directory"].get<bool>() ? 0700 : 0600;
        EXPECT_EQ(entry["permissions"], expected) << name;
    }

    const auto records = timelineRecords(package);
    EXPECT_EQ(countEvents(records, true), 0U);
    // Three samples were asked for and finishing takes one more, so the timeline holds four
    // records and the manifest says 4.
    EXPECT_EQ(countEvents(records, false), 4U);
    // The manifest is stored as text inside the inspection's JSON, so it needs a parse of its own.
    const auto manifest = Json::parse(package["texts"]["manifest.json"].get<std::string>());
    EXPECT_EQ(manifest["samples"], 4);
    EXPECT_EQ(manifest["collectPromptsConsent"], false);
    // "Corvantide-OBX-" is 15 characters and the identifier 36 (8 + 3 * 5 + 13), so this cuts out
    // the identifier without the closing slash.
    EXPECT_EQ(manifest["collectionID"].get<std::string>(), folder.substr(15, 36));
    const std::string readMe = package["texts"]["READ-ME.txt"];
    EXPECT_TRUE(readMe.starts_with("Corvantide Obrexa Collector \u2014 " + OBXRelease::version()));
    EXPECT_NE(readMe.find("Prompt/output collection: OFF."), std::string::npos);
}

TEST(CollectEndToEndTests, SignalsMarkAStallAndFinishIntoTheDefaultFolder)
{
    // Each signal gets a fresh machine, which keeps the packages and folders of one turn out of
    // the other's checks.
    for (const int finishing : { SIGINT, SIGTERM }) {
        Machine machine;
        // Without a Downloads folder the package goes to the temporary directory.
        const bool withDownloads = finishing == SIGINT;
        if (withDownloads)
            std::filesystem::create_directories(machine.home / "Downloads");
        auto run = machine.run({ "--interval", "0.2", "--collect-prompts" });
        // Waiting for the first sample proves the program is up before it is signalled; by default
        // SIGUSR1 would end a process that has not yet installed a handler.
        ASSERT_TRUE(run->waitForError("Samples: 1 ")) << run->standardError();
        run->signal(SIGUSR1);
        // The mark must be reported before the finishing signal goes out, since different pending
        // signals have no guaranteed order of arrival.
        ASSERT_TRUE(run->waitForError("Marked stops: 1 ")) << run->standardError();
        run->signal(finishing);
        ASSERT_EQ(run->wait(), 0) << run->standardError();

        const std::filesystem::path package = lines(run->standardOutput()).at(0);
        EXPECT_EQ(package.parent_path(), withDownloads ? machine.home / "Downloads" : machine.temporary);
        EXPECT_TRUE(std::regex_match(
            package.filename().string(), std::regex(R"(Corvantide-OBX-\d{8}-\d{6}-[0-9A-F]{6}\.cvdiag)")));
        const auto contents = inspect(package);
        const auto records = timelineRecords(contents);
        // Stops here unless there is exactly one marker, so the search below is sure to find a
        // record to dereference. Samples are not counted, as their number depends on timing at
        // this short interval.
        ASSERT_EQ(countEvents(records, true), 1U);
        const auto marker
            = std::find_if(records.begin(), records.end(), [](const Json& r) { return r.contains("event"); });
        EXPECT_EQ((*marker)["event"], "user_marked_stop");
        EXPECT_TRUE(std::regex_match(
            (*marker)["observedAt"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
        const auto manifest = Json::parse(contents["texts"]["manifest.json"].get<std::string>());
        EXPECT_EQ(manifest["collectPromptsConsent"], true);
        EXPECT_TRUE(machine.collectionFolders().empty());
    }
}

TEST(CollectEndToEndTests, InputLinesRunInOrderAfterTheSampleThatIsRunning)
{
    Machine machine;
    const auto log = machine.root.path() / "server.log";
    writeFile(log, "2026-03-04T05:06:07Z INFO started\n");
    const auto output = machine.work / "ordered.cvdiag";
    // The relative output path lands in the machine's work folder. With 60 seconds between
    // samples, the extra records come from the typed commands and not from the timer.
    auto run = machine.run({ "--output", "ordered.cvdiag", "--interval", "60" });
    // Typed while the first sample runs.
    run->send("mark");
    run->send("log " + log.string());
    run->send("finish");
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    EXPECT_EQ(run->standardOutput(), output.string() + "\n");

    const auto contents = inspect(output);
    const auto records = timelineRecords(contents);
    // The four records are the first sample, the mark, sample 2 caused by the `log` command and
    // sample 3 taken on finishing. A mark handled out of turn would change their order.
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[0]["sample"], 1);
    EXPECT_EQ(records[1]["event"], "user_marked_stop");
    EXPECT_EQ(records[2]["sample"], 2);
    EXPECT_EQ(records[3]["sample"], 3);
    EXPECT_TRUE(hasEntryMatching(contents, std::regex(R"(Corvantide-OBX-[^/]+/source-\d+-events\.jsonl)")));
}

// The logs of the command line are read by the first sample, not in passes of their own after it.
TEST(CollectEndToEndTests, TheFirstSampleReadsTheAddedLogs)
{
    Machine machine;
    const auto log = machine.root.path() / "server.log";
    writeFile(log, "2026-03-04T05:06:07Z INFO started\n");
    const auto output = machine.work / "with-log.cvdiag";
    auto run = machine.run({ "--samples", "1", "--add-log", log.string(), "--output", output.string() });
    ASSERT_EQ(run->wait(), 0) << run->standardError();
    const auto contents = inspect(output);
    EXPECT_TRUE(hasEntryMatching(contents, std::regex(R"(Corvantide-OBX-[^/]+/source-\d+-events\.jsonl)")));
    std::smatch match;
    const auto first = lines(run->standardError());
    // One and the same progress line must hold 1 in both captured groups; a match spread over two
    // lines would not show that the first sample read the log.
    ASSERT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& line) {
        return std::regex_match(line, match, progressLine) && match[1] == "1" && match[2] == "1";
    })) << run->standardError();
}

TEST(CollectEndToEndTests, AnExistingPackageIsNeverReplaced)
{
    Machine machine;
    const auto output = machine.root.path() / "earlier.cvdiag";
    writeFile(output, "earlier package");
    // The file is there before the start, so the run is refused before a collection folder exists,
    // and the sentence is all that standard error holds.
    auto refused = machine.run({ "--output", output.string(), "--samples", "1" });
    EXPECT_EQ(refused->wait(), 2);
    EXPECT_EQ(refused->standardError(), existingSentence + "\n");
    EXPECT_TRUE(machine.collectionFolders().empty());

    // A file that appears while collecting is refused too, and the collection stays on disk.
    const auto later = machine.root.path() / "later.cvdiag";
    auto run = machine.run({ "--output", later.string(), "--interval", "60" });
    // Once a sample is reported, the check at the start has passed, so the file written next can
    // be noticed only when the package is saved.
    ASSERT_TRUE(run->waitForError("Samples: 1 "));
    writeFile(later, "someone else's file");
    run->send("finish");
    EXPECT_EQ(run->wait(), 2);
    // Searched for rather than compared whole, because progress lines come before the sentence in
    // this run.
    EXPECT_NE(run->standardError().find(existingSentence), std::string::npos);
    EXPECT_EQ(readFile(later), "someone else's file");
    const auto folders = machine.collectionFolders();
    ASSERT_EQ(folders.size(), 1U);
    // With no package to name, standard output gives the folder that was kept, so the collected
    // data can still be found.
    EXPECT_EQ(run->standardOutput(), folders[0].string() + "\n");
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "collection-timeline.jsonl"));
}

TEST(CollectEndToEndTests, AFailedPackagingKeepsTheCollectionFolder)
{
    Machine machine;
    const auto destination = machine.root.path() / "vanishing" / "package.cvdiag";
    std::filesystem::create_directories(destination.parent_path());
    auto run = machine.run({ "--output", destination.string(), "--interval", "60" });
    ASSERT_TRUE(run->waitForError("Samples: 1 "));
    // The parent existed when the command line was checked and disappears afterwards. This call
    // removes only an empty directory, so it also relies on nothing having been written there
    // while collecting.
    std::filesystem::remove(destination.parent_path());
    run->send("finish");
    // Status 1 sets a failed save apart from status 2, which stands for a destination that already
    // exists.
    EXPECT_EQ(run->wait(), 1);
    EXPECT_NE(run->standardError().find(notSavedSentence), std::string::npos);
    const auto folders = machine.collectionFolders();
    ASSERT_EQ(folders.size(), 1U);
    EXPECT_EQ(run->standardOutput(), folders[0].string() + "\n");
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "manifest.json"));
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(CollectEndToEndTests, DiscardRemovesTheCollectionAndAKilledRunKeepsIt)
{
    Machine machine;
    auto discarded = machine.run({ "--interval", "60" });
    ASSERT_TRUE(discarded->waitForError("Samples: 1 "));
    discarded->send("discard");
    EXPECT_EQ(discarded->wait(), 3);
    EXPECT_TRUE(discarded->standardOutput().empty());
    // Both runs share this machine, so the folder of the first must be gone here, or the count of
    // one after the second run would not hold.
    EXPECT_TRUE(machine.collectionFolders().empty());

    auto killed = machine.run({ "--interval", "60" });
    ASSERT_TRUE(killed->waitForError("Samples: 1 "));
    // SIGKILL cannot be caught, so whatever is found afterwards was already on disk when the
    // process died.
    killed->signal(SIGKILL);
    // A death by signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(killed->wait(), 128 + SIGKILL);
    const auto folders = machine.collectionFolders();
    ASSERT_EQ(folders.size(), 1U);
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "collection-timeline.jsonl"));
}

TEST(CollectEndToEndTests, ACollectionFolderThatCannotBeCreatedEndsTheRunWithTheControllersSentence)
{
    Machine machine;
    // The directory is still empty, so it can be removed; the file put in its place makes it
    // impossible to create a folder below that path.
    std::filesystem::remove(machine.temporary);
    writeFile(machine.temporary, "a file where the temporary directory should be");
    auto run = machine.run({ "--samples", "1" });
    EXPECT_EQ(run->wait(), 4);
    // Compared whole, so no progress line or second message may accompany the sentence.
    EXPECT_EQ(run->standardError(),
        "A collection folder could not be created. Check your available disk space and try again.\n");
    EXPECT_TRUE(run->standardOutput().empty());
}
