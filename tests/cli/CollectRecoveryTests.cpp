// A collection whose collector was killed is never lost: obx-collect --recover packages it as it
// stands, with every sample completed before the kill and no torn file.
#include "CollectMachine.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Looked for as a substring of a recovered package's read-me, so the wording must match exactly.
const std::string recoveredLine = "This package was recovered from a collection whose collector ended before "
                                  "packaging: it holds every sample completed until then and no final sample.";

Json packageFiles(const std::filesystem::path& package)
{
    const std::string command = std::string("python3 '") + OBX_PACKAGE_FILES + "' '" + package.string() + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // fread returns zero at the end of the output, which ends the loop. If the helper prints
        // nothing, the empty text fails to parse and is reported below.
        while (const auto count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        pclose(pipe);
    }
    auto parsed = Json::parse(output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << output;
    return parsed;
}

// The last "Samples: N" that obx-collect reported, which it prints once sample N has completed.
std::int64_t reportedSamples(const std::string& errors)
{
    // Progress lines pile up in the error text, so the last match is the newest. Without a match
    // the result is 0.
    std::int64_t last = 0;
    for (std::sregex_iterator match(errors.begin(), errors.end(), progressLine), end; match != end; ++match)
        last = std::stoll((*match)[1]);
    return last;
}

std::set<std::filesystem::path> foldersOf(const Machine& machine)
{
    const auto folders = machine.collectionFolders();
    return { folders.begin(), folders.end() };
}

} // namespace

// All fifty attempts share one machine, so interrupted folders accumulate and a single recovery
// has to package the lot. Each kill comes 0 to 400 ms after "Collecting." appears, while the short
// interval keeps samples coming, so the kills fall at varied points of sampling.
TEST(CollectRecoveryTests, CollectionsKilledAtRandomMomentsOfSamplingAreRecoveredWhole)
{
    Machine machine;
    std::filesystem::create_directories(machine.home / "Downloads");
    std::mt19937 random(std::random_device {}());
    std::uniform_int_distribution<int> moment(0, 400);
    // The samples each killed collection reported complete, by its folder.
    std::map<std::filesystem::path, std::int64_t> completed;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Folders of earlier attempts are still there, so this snapshot is what identifies the
        // folder that the new run creates.
        const auto before = foldersOf(machine);
        auto run = machine.run({ "--interval", "0.01" });
        ASSERT_TRUE(run->waitForError("Collecting.")) << run->standardError();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        run->signal(SIGKILL);
        // Once the wait returns, the killed process can no longer write, so the folder and the
        // error text read below are final.
        ASSERT_EQ(run->wait(), 128 + SIGKILL);
        // Killed before its first sample completed, a folder holds no timeline and is not a collection to recover.
        for (const auto& folder : foldersOf(machine)) {
            if (!before.contains(folder) && std::filesystem::exists(folder / "collection-timeline.jsonl"))
                completed[folder] = reportedSamples(run->standardError());
        }
    }
    // If no attempt had got as far as a timeline, the comparisons below would hold without testing
    // anything.
    ASSERT_FALSE(completed.empty());

    auto recover = machine.run({ "--recover" });
    ASSERT_EQ(recover->wait(), 0) << recover->standardError();
    const auto packages = lines(recover->standardOutput());
    EXPECT_EQ(packages.size(), completed.size()) << recover->standardError();
    // Folders without a timeline may stay behind, but one that still has a timeline was missed by
    // the recovery.
    for (const auto& left : machine.collectionFolders())
        EXPECT_FALSE(std::filesystem::exists(left / "collection-timeline.jsonl")) << left;
    std::set<std::string> recoveredIDs;
    for (const auto& package : packages) {
        EXPECT_EQ(std::filesystem::path(package).parent_path(), machine.home / "Downloads");
        EXPECT_EQ(fileMode(package), 0600U);
        const auto files = packageFiles(package);
        EXPECT_TRUE(files["valid"].get<bool>()) << package;
        EXPECT_TRUE(files["torn"].empty()) << files["torn"].dump();
        const auto& manifest = files["manifest"];
        ASSERT_TRUE(manifest.is_object()) << package;
        // Pins the number of manifest fields, so adding or dropping one fails here.
        EXPECT_EQ(manifest.size(), 22U);
        // The collection ID in the manifest leads back to the folder the package came from, and so
        // to the sample count noted when that run was killed.
        const auto folder = machine.temporary / ("Corvantide-OBX-" + manifest["collectionID"].get<std::string>());
        ASSERT_TRUE(completed.contains(folder)) << folder;
        recoveredIDs.insert(folder.string());
        // Every sample completed before the kill, numbered from one, and no sample of recovery's own.
        const auto samples = files["samples"].get<std::vector<std::int64_t>>();
        // At least, not exactly: the kill can fall after a sample completed but before its
        // progress line was written. With 12 samples reported, a package holding 13 is still
        // right.
        EXPECT_GE(static_cast<std::int64_t>(samples.size()), completed[folder]) << package;
        // Three samples must read 1, 2, 3, so a gap, a repeat or a wrong order fails.
        for (std::size_t index = 0; index < samples.size(); ++index)
            EXPECT_EQ(samples[index], static_cast<std::int64_t>(index) + 1) << package;
        EXPECT_EQ(manifest["samples"], samples.size());
        EXPECT_NE(files["readMe"].get<std::string>().find(recoveredLine), std::string::npos);
    }
    // Two packages made from the same folder would collapse into one set entry, so equal sizes
    // show that each noted collection was recovered.
    EXPECT_EQ(recoveredIDs.size(), completed.size());
}

// The first half recovers on a fresh machine, the second beside a live collection. Both must exit
// with 0 and give the same message.
TEST(CollectRecoveryTests, NothingToRecoverIsSaidAndARunningCollectionIsNeverTaken)
{
    Machine machine;
    auto none = machine.run({ "--recover" });
    ASSERT_EQ(none->wait(), 0);
    EXPECT_EQ(none->standardError(), "No interrupted collection was found.\n");
    EXPECT_TRUE(none->standardOutput().empty());

    auto running = machine.run({ "--interval", "60", "--output", "running.cvdiag" });
    // The space after the 1 keeps "Samples: 10" from matching. Waiting for the first sample gives
    // the running collection something that recovery could wrongly take.
    ASSERT_TRUE(running->waitForError("Samples: 1 ")) << running->standardError();
    auto recover = machine.run({ "--recover" });
    ASSERT_EQ(recover->wait(), 0);
    EXPECT_EQ(recover->standardError(), "No interrupted collection was found.\n");
    ASSERT_EQ(machine.collectionFolders().size(), 1U);
    // Finishing normally with a valid package shows that the recovery attempt left the running
    // collection's files usable.
    running->send("finish");
    EXPECT_EQ(running->wait(), 0) << running->standardError();
    EXPECT_TRUE(inspect(machine.work / "running.cvdiag")["valid"].get<bool>());
}

TEST(CollectRecoveryTests, AKilledCollectionIsMentionedAtTheNextStartAndRecoveredToOutput)
{
    Machine machine;
    // With 60 seconds between samples, the kill right after the first leaves exactly one, which
    // the comparison with [1] further down relies on.
    auto killed = machine.run({ "--interval", "60" });
    ASSERT_TRUE(killed->waitForError("Samples: 1 ")) << killed->standardError();
    killed->signal(SIGKILL);
    killed->wait();

    auto next = machine.run({ "--interval", "60", "--output", "next.cvdiag" });
    ASSERT_TRUE(next->waitForError("Samples: 1 ")) << next->standardError();
    EXPECT_NE(next->standardError().find(
                  "An earlier collection was interrupted. obx-collect --recover packages what it collected."),
        std::string::npos)
        << next->standardError();
    next->send("finish");
    ASSERT_EQ(next->wait(), 0);

    // The previous run has just saved next.cvdiag, so this name is taken and the command must exit
    // with 2. The interrupted collection has to survive the refusal, as the next command recovers
    // it under another name.
    auto taken = machine.run({ "--recover", "--output", "next.cvdiag" });
    EXPECT_EQ(taken->wait(), 2) << taken->standardError();
    auto recover = machine.run({ "--recover", "--output", "recovered.cvdiag" });
    ASSERT_EQ(recover->wait(), 0) << recover->standardError();
    EXPECT_EQ(recover->standardOutput(), (machine.work / "recovered.cvdiag").string() + "\n");
    const auto files = packageFiles(machine.work / "recovered.cvdiag");
    EXPECT_EQ(files["samples"], Json::array({ 1 }));
    EXPECT_EQ(files["manifest"]["promptStatus"],
        "Saved prompts and outputs were not collected: the collector ended before packaging.");
    // Both the finished run and the recovered one must have removed their folders.
    EXPECT_TRUE(machine.collectionFolders().empty());
}
