// Tests of the launch offer that packages or discards each interrupted collection.
#include "WindowTestSupport.hpp"
#include "app/InterruptedCollectionOffer.hpp"
#include "core/collection/session/FolderLock.hpp"
#include "core/collection/session/Session.hpp"
#include "core/support/UniqueFd.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Offers no panels; the Downloads folder is the test's.
class DownloadsOnlyDesktop final : public DesktopInterface {
public:
    explicit DownloadsOnlyDesktop(std::filesystem::path downloads)
        : downloads_(std::move(downloads))
    { }
    // Both panels answer as if cancelled, so a package can only reach the Downloads folder given
    // to the constructor.
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest&) override { return std::nullopt; }
    std::optional<std::filesystem::path> downloadsDirectory() override { return downloads_; }
    bool fileExists(const std::filesystem::path& path) override { return std::filesystem::exists(path); }
    void replyToPendingQuit(QuitReply) override { }

private:
    std::filesystem::path downloads_;
};

// A private temporary directory, as TMPDIR, holding collections whose collector ended without
// packaging or discarding them, and a Downloads folder.
class InterruptedCollectionOfferTest : public testing::Test {
protected:
    // Points TMPDIR at the test's own folder before a session is made or an offer runs, so
    // collections already on the machine are neither offered nor discarded.
    void SetUp() override
    {
        std::filesystem::create_directories(temporary);
        std::filesystem::create_directories(downloads);
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv.
        if (const char* previous = std::getenv("TMPDIR"))
            previousTemporary_ = previous;
        setenv("TMPDIR", temporary.c_str(), 1);
    }
    // Restores the environment for later tests in the same process. A variable that was not set
    // before is removed, since setting it to an empty string would be a different state.
    void TearDown() override
    {
        if (previousTemporary_)
            setenv("TMPDIR", previousTemporary_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Leaves the given number of interrupted collections in the temporary folder. Each session
    // takes one sample and is destroyed at the end of its loop pass, with neither packaging nor
    // discarding requested, so its folder stays behind.
    void leaveCollections(int count)
    {
        for (int index = 0; index < count; ++index) {
            OBXSession killed(false, root.path(), temporary, [] { return std::optional<OBXSecureBytes>(); });
            killed.sample();
        }
    }
    // Lists a folder's direct entries in no particular order, so callers check the count before
    // they use the first one.
    std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path());
        return found;
    }

    // Must stay the first of these members: they are initialized in the order of declaration, and
    // both paths are built from root, then the desktop from downloads.
    TemporaryDirectory root;
    const std::filesystem::path temporary = root.path() / "tmp";
    const std::filesystem::path downloads = root.path() / "Downloads";
    DownloadsOnlyDesktop desktop { downloads };

private:
    // Empty when TMPDIR was not set before the test, which TearDown tells apart from a value that
    // was set but empty.
    std::optional<std::string> previousTemporary_;
};

TEST_F(InterruptedCollectionOfferTest, eachInterruptedCollectionIsPackagedOrDiscardedAsTheUserChooses)
{
    // Two collections, so one run covers both answers. The test does not depend on which of them
    // is offered first.
    leaveCollections(2);
    AlertSeen offered;
    AlertSeen told;
    AlertSeen offeredAgain;
    // The answers are prepared before the offer starts and in the order the alerts appear: the
    // first offer, the notice that it was packaged, then the second offer. The discard that
    // succeeds brings no notice of its own.
    answerNextAlert(QStringLiteral("Package it"), offered);
    answerNextAlert(QStringLiteral("OK"), told);
    answerNextAlert(QStringLiteral("Discard"), offeredAgain);
    InterruptedCollectionOffer::offer(nullptr, desktop);

    EXPECT_EQ(offered.text, QStringLiteral("An earlier collection was interrupted."));
    EXPECT_EQ(offered.buttons, (QStringList { QStringLiteral("Package it"), QStringLiteral("Discard") }));
    EXPECT_EQ(told.text, QStringLiteral("The interrupted collection was packaged."));
    EXPECT_TRUE(offeredAgain.shown);
    const auto packages = entries(downloads);
    ASSERT_EQ(packages.size(), 1U);
    // The notice names the package by its full path, so the user can find it.
    EXPECT_EQ(told.informativeText.toStdString(), packages[0].string());
    // Both folders must be gone: packaging removes its collection from the temporary folder just
    // as discarding does.
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

TEST_F(InterruptedCollectionOfferTest, aDiscardThatFailsIsSaidAndTheCollectionKept)
{
    leaveCollections(1);
    const auto folders = entries(temporary);
    ASSERT_EQ(folders.size(), 1U);
    // Another collector takes the folder while the user reads the offer.
    UniqueFd taken;
    AlertSeen offered;
    AlertSeen told;
    // The callback runs while the alert is open, after the collection was found but before the
    // discard is tried. The lock stays held in the outer variable until the test ends, so the
    // discard meets a folder in use.
    answerNextAlert(QStringLiteral("Discard"), offered, [&] { taken = OBXFolderLock::acquire(folders[0]); });
    answerNextAlert(QStringLiteral("OK"), told);
    InterruptedCollectionOffer::offer(nullptr, desktop);

    // Proves that the lock was really obtained; without it, the failure below could have another
    // cause.
    ASSERT_TRUE(taken);
    EXPECT_TRUE(offered.shown);
    EXPECT_EQ(told.text, QStringLiteral("The interrupted collection could not be discarded."));
    EXPECT_EQ(told.informativeText, QStringLiteral("It is kept and offered again at the next launch."));
    EXPECT_TRUE(std::filesystem::is_directory(folders[0]));
}

} // namespace
