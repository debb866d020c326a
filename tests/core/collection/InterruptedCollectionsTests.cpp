// Tests of interrupted collections: which folders are found, and packaging a reopened one as it stands.
#include "TestSupport.hpp"
#include "core/collection/session/InterruptedCollections.hpp"
#include "core/collection/session/Session.hpp"
#include "core/support/Error.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Passed to sessions as their key source, so that they run without a recording key.
std::optional<OBXSecureBytes> noRecordingKey()
{
    return std::nullopt;
}

// A folder shaped like a collection's, with a timeline.
fs::path collectionShapedFolder(const fs::path& temporary, const std::string& name, mode_t mode = 0700)
{
    const auto folder = temporary / name;
    fs::create_directory(folder);
    writeFile(folder / "collection-timeline.jsonl",
        R"({"observedAt":"2026-03-04T05:06:07Z","sample":1,"utcOffsetSeconds":0})"
        "\n");
    // Sets the mode explicitly, since the one from create_directory depends on the umask.
    chmod(folder.c_str(), mode);
    return folder;
}

} // namespace

TEST(InterruptedCollections, OnlyThisUsersUnheldCollectionFoldersWithATimelineAreFound)
{
    TemporaryDirectory home;
    TemporaryDirectory temporary;
    const std::string id = "0123ABCD-0123-4567-89AB-0123456789AB";
    // The one folder that meets every condition. The decoys below replace the first digit of its
    // ID, giving for example 1123ABCD-..., so their names stay valid and only the property under
    // test rules them out.
    const auto left = collectionShapedFolder(temporary.path(), "Corvantide-OBX-" + id);
    // Not collections: another shape of name, a lower-case ID, a folder others may read, no timeline,
    // a link to a collection folder, a file.
    collectionShapedFolder(temporary.path(), "Corvantide-OBX-notes");
    collectionShapedFolder(temporary.path(), "Corvantide-OBX-0123abcd-0123-4567-89ab-0123456789ab");
    collectionShapedFolder(temporary.path(), "Corvantide-OBX-1" + id.substr(1), 0755);
    mkdir((temporary.path() / ("Corvantide-OBX-2" + id.substr(1))).c_str(), 0700);
    fs::create_directory_symlink(left, temporary.path() / ("Corvantide-OBX-3" + id.substr(1)));
    writeFile(temporary.path() / ("Corvantide-OBX-4" + id.substr(1)), "file");
    // A running collection holds its folder.
    OBXSession running(false, home.path(), temporary.path(), noRecordingKey);
    // Sampling gives this folder a timeline too, so being held is what keeps it out of the result.
    running.sample();

    EXPECT_EQ(OBXInterruptedCollections::find(temporary.path()), std::vector<fs::path> { left });
    // Reopening refuses a held folder as well, so a caller that skips find() cannot take over a
    // running collection.
    EXPECT_THROW(OBXSession::reopen(running.root(), home.path()), OBXError);
}

TEST(InterruptedCollections, AReopenedCollectionPackagesAsItStandsWithoutATornFile)
{
    TemporaryDirectory home;
    TemporaryDirectory temporary;
    fs::path folder;
    {
        // Leaving the scope without packaging stands in for the kill: the folder stays behind and
        // is no longer held.
        OBXSession killed(false, home.path(), temporary.path(), noRecordingKey);
        killed.sample();
        killed.markStop();
        folder = killed.root();
    }
    // A write cut short by the kill leaves its hidden temporary file.
    writeFile(folder / ".system.json.obx-AbC123", "{\"torn");
    const auto reopened = OBXSession::reopen(folder, home.path());
    EXPECT_TRUE(reopened->isRecovered());
    const auto destination = temporary.path() / "recovered.cvdiag";
    const OBXProgress result = reopened->package(destination);
    EXPECT_EQ(result.samples, 2) << "the two completed samples, and none of its own";
    EXPECT_EQ(
        result.promptStatus, "Saved prompts and outputs were not collected: the collector ended before packaging.");
    // The package is readable and writable by its owner only.
    EXPECT_EQ(fileMode(destination), 0600U);
    EXPECT_FALSE(fs::exists(folder));
}
