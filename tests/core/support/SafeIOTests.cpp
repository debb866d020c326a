// Tests of safe file reads and writes: tails, the root's bounds, links, atomic writes and a full disk.
#include "core/support/Error.hpp"
#include "core/support/SafeIO.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class SafeIO : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    fs::path root() const { return directory.path() / "root"; }
    void SetUp() override { fs::create_directories(root()); }
};

TEST_F(SafeIO, TailStartsAtALineBoundaryOnlyWhenCut)
{
    writeFile(root() / "exact.log", "first\nsecond\n");
    EXPECT_EQ(OBXSafeIO::readTail(root() / "exact.log", root(), 13), "first\nsecond\n");
    // One byte more than the limit: the partial first line inside the tail is dropped.
    writeFile(root() / "over.log", "xfirst\nsecond\n");
    EXPECT_EQ(OBXSafeIO::readTail(root() / "over.log", root(), 13), "second\n");
    writeFile(root() / "long.log", std::string(100, 'a'));
    EXPECT_EQ(OBXSafeIO::readTail(root() / "long.log", root(), 10), std::string(10, 'a'));
    writeFile(root() / "empty.log", "");
    EXPECT_EQ(OBXSafeIO::readTail(root() / "empty.log", root(), 10), "");
    EXPECT_FALSE(OBXSafeIO::readTail(root() / "exact.log", root(), 0).has_value());
    EXPECT_FALSE(OBXSafeIO::readTail(root() / "exact.log", root(), -1).has_value());
}

TEST_F(SafeIO, RefusesEverythingOutsideTheRootOrNotARegularFile)
{
    writeFile(directory.path() / "outside.txt", "secret\n");
    writeFile(directory.path() / "rootX" / "sibling.txt", "sibling\n");
    fs::create_symlink(directory.path() / "outside.txt", root() / "link.txt");
    fs::create_directory_symlink(directory.path() / "rootX", root() / "linked-folder");
    fs::create_directories(root() / "folder");
    ASSERT_EQ(mkfifo((root() / "pipe").c_str(), 0600), 0);

    const fs::path refused[] = {
        root() / "missing.txt",
        root() / "link.txt",
        root() / "linked-folder" / "sibling.txt",
        root(),
        root() / "folder",
        directory.path() / "rootX" / "sibling.txt",
        root() / ".." / "outside.txt",
        root() / "pipe", // must not block
        "/dev/zero",
    };
    for (const auto& path : refused)
        EXPECT_FALSE(OBXSafeIO::readTail(path, root(), 100).has_value()) << path;
}

TEST_F(SafeIO, FollowsLinksThatStayInsideTheRoot)
{
    writeFile(root() / "real" / "file.txt", "inside\n");
    fs::create_symlink(root() / "real" / "file.txt", root() / "alias.txt");
    EXPECT_EQ(OBXSafeIO::readTail(root() / "alias.txt", root(), 100), "inside\n");
}

TEST_F(SafeIO, WriteReplacesAtomicallyWithPrivatePermissions)
{
    const fs::path target = root() / "data.json";
    writeFile(target, "old");
    chmod(target.c_str(), 0644);
    OBXSafeIO::write("new content", target);
    EXPECT_EQ(readFile(target), "new content");
    EXPECT_EQ(fileMode(target), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
}

TEST_F(SafeIO, FailedWriteKeepsTheEarlierContentAndLeavesNoTemporaryFile)
{
    // A non-empty directory at the target cannot be replaced, even by root.
    writeFile(root() / "taken" / "keep.txt", "kept");
    try {
        OBXSafeIO::write("data", root() / "taken");
        FAIL() << "write over a directory succeeded";
    } catch (const OBXError& error) {
        EXPECT_EQ(error.domain(), OBXError::posixDomain);
        EXPECT_NE(error.code(), 0);
    }
    EXPECT_EQ(readFile(root() / "taken" / "keep.txt"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
    EXPECT_THROW(OBXSafeIO::write("data", root() / "missing" / "file"), OBXError);
}

TEST_F(SafeIO, AFullDiskFailsTheWriteAndKeepsTheEarlierContent)
{
    // A tiny private file system stands in for a full disk; it needs the right to mount.
    const fs::path disk = directory.path() / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    struct Unmount {
        const fs::path& path;
        ~Unmount() { umount(path.c_str()); }
    } unmount { disk };

    OBXSafeIO::write("earlier", disk / "data.json");
    try {
        OBXSafeIO::write(std::string(256 * 1024, 'x'), disk / "data.json");
        FAIL() << "a write larger than the disk succeeded";
    } catch (const OBXError& error) {
        EXPECT_EQ(error.code(), ENOSPC);
    }
    EXPECT_EQ(readFile(disk / "data.json"), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
}
