// Tests of how obx-collector quits in each phase, from the quit alert and at the desktop session's end.
#include "WindowTestSupport.hpp"

#include "core/platform/Directories.hpp"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// Counts whatever modal widget is active, so a message or file panel would be noticed as well as
// the quit alert.
bool alertOpen()
{
    return QApplication::activeModalWidget() != nullptr;
}

// Takes every entry whatever its name, so a partly written file left beside the package also fails
// the counts. The folder must exist, or the iterator throws.
std::vector<std::filesystem::path> packagesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> packages;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        packages.push_back(entry.path());
    return packages;
}

} // namespace

TEST(QuitFlow, quitsAtOnceOutsideACollectionAndWhilePackagingSaysItQuitsOnceThePackageIsWritten)
{
    WindowFixture fixture;
    // No collection has begun, so closing the window approves the quit at once.
    fixture.window().close();
    EXPECT_EQ(fixture.quitsApproved, 1);
    EXPECT_FALSE(alertOpen());

    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    fixture.desktop.saveAnswers.push_back(fixture.downloads / "case.cvdiag");
    {
        // While the gate is in scope the packaging work cannot finish, which keeps the model in
        // the packaging phase for the checks. The closing brace lets the work go on.
        ExecutorGate hold(*fixture.executor, fixture.model());
        fixture.model().choosePackage();
        ASSERT_EQ(fixture.model().phase(), CollectorModel::Phase::packaging);
        EXPECT_FALSE(
            fixture.window().findChild<QMenuBar*>()->actions().first()->menu()->actions().first()->isEnabled());
        // Closing twice while the package is being written must leave one quit waiting, not two.
        // Neither attempt asks, approves or hides the window.
        fixture.window().close();
        fixture.window().close();
        EXPECT_FALSE(alertOpen());
        EXPECT_EQ(fixture.quitsApproved, 1);
        EXPECT_TRUE(fixture.window().isVisible());
        EXPECT_TRUE(
            showsText(fixture.window(), QStringLiteral("Packaging… the collector quits when the package is written")));
    }
    ASSERT_TRUE(waitUntil([&] { return fixture.model().phase() == CollectorModel::Phase::complete; }));
    // One approval came from the close before the collection and one from the quit that waited. A
    // third would mean that both closes during packaging were counted.
    EXPECT_EQ(fixture.quitsApproved, 2);
    // No answer was given in a quit alert, so the desktop has no pending quit to reply to.
    EXPECT_TRUE(fixture.desktop.quitReplies.empty());
}

TEST(QuitFlow, aQuitWaitingForAPackageThatFailsIsCancelledAndTheCollectionStays)
{
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // A destination in a folder that does not exist cannot be written.
    fixture.desktop.saveAnswers.push_back(fixture.directories.path() / "missing" / "case.cvdiag");
    {
        ExecutorGate hold(*fixture.executor, fixture.model());
        fixture.model().choosePackage();
        fixture.window().close();
        EXPECT_TRUE(
            showsText(fixture.window(), QStringLiteral("Packaging… the collector quits when the package is written")));
    }
    // A failed package returns the model to collecting, so the user can choose another
    // destination.
    ASSERT_TRUE(waitUntil([&] { return fixture.model().phase() == CollectorModel::Phase::collecting; }));
    // The waiting quit is dropped with the failure. If it stayed, a later package that succeeds
    // would close the collector unexpectedly.
    EXPECT_EQ(fixture.quitsApproved, 0);
    EXPECT_FALSE(
        showsText(fixture.window(), QStringLiteral("Packaging… the collector quits when the package is written")));
    EXPECT_TRUE(fixture.window().findChild<QMenuBar*>()->actions().first()->menu()->actions().first()->isEnabled());
}

TEST(QuitFlow, closingWhileCollectingAsksAndKeepCollectingStays)
{
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    AlertSeen seen;
    // Set up before the close, because the alert blocks inside that call until a button is
    // pressed.
    answerNextAlert(QStringLiteral("Keep Collecting"), seen);
    fixture.window().close();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("Finish your diagnostic collection?"));
    EXPECT_EQ(seen.informativeText,
        QStringLiteral("Package the collected information in Downloads before quitting, or discard this collection. "
                       "Prompt collection turns off when the session ends."));
    EXPECT_EQ(seen.buttons,
        (QStringList {
            QStringLiteral("Package & Quit"), QStringLiteral("Keep Collecting"), QStringLiteral("Discard & Quit") }));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("Package & Quit"));
    EXPECT_EQ(fixture.quitsApproved, 0);
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
    EXPECT_TRUE(fixture.window().isVisible());
}

TEST(QuitFlow, packageAndQuitWritesTheAutomaticPackageThenQuits)
{
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    AlertSeen seen;
    answerNextAlert(QStringLiteral("Package & Quit"), seen);
    fixture.quitFlow().request();
    ASSERT_TRUE(seen.shown);
    ASSERT_TRUE(waitUntil([&] { return fixture.quitsApproved == 1; }));
    // The choice in the alert leaves the quit pending until the package is written; the desktop
    // then receives exactly one reply.
    EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::quit });
    const auto packages = packagesIn(fixture.downloads);
    ASSERT_EQ(packages.size(), 1U);
    const auto name = packages[0].filename().string();
    EXPECT_EQ(name.rfind("Corvantide-OBX-", 0), 0U) << name;
    // The length covers the whole pattern: 15 characters for "Corvantide-OBX-", 15 for a date and
    // time such as "20260101-101010", 7 for a dash and six characters, and 7 for ".cvdiag", which
    // makes 44.
    EXPECT_EQ(name.size(), 44U) << name;
}

TEST(QuitFlow, aFailedPackageStaysWithTheErrorAndAsksAgainNextTime)
{
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // A Downloads folder that is a file cannot take the package.
    std::filesystem::remove(fixture.downloads);
    writeFile(fixture.downloads, "not a folder");
    AlertSeen seen;
    answerNextAlert(QStringLiteral("Package & Quit"), seen);
    fixture.quitFlow().request();
    ASSERT_TRUE(waitUntil([&] { return !fixture.desktop.quitReplies.empty(); }));
    // The pending quit is answered even though packaging failed. Without a reply, the quit would
    // stay open and the next request could not start anew.
    EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::stay });
    EXPECT_EQ(fixture.quitsApproved, 0);
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
    EXPECT_TRUE(showsText(fixture.window(),
        QStringLiteral("The package could not be saved. Choose a new filename or location and try again.")));

    // A second request must show the alert again, which proves that the failed attempt left no
    // quit in progress. Discarding needs no Downloads folder, so this way out still works.
    AlertSeen again;
    answerNextAlert(QStringLiteral("Discard & Quit"), again);
    fixture.quitFlow().request();
    EXPECT_TRUE(again.shown);
    EXPECT_TRUE(waitUntil([&] { return fixture.quitsApproved == 1; }));
}

TEST(QuitFlow, discardAndQuitRemovesTheCollectionThenQuits)
{
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // Copied while the collection is open, so the check after the quit looks at this same folder.
    const auto folder = fixture.collectionFolder;
    ASSERT_TRUE(std::filesystem::exists(folder));
    AlertSeen seen;
    answerNextAlert(QStringLiteral("Discard & Quit"), seen);
    fixture.quitFlow().request();
    ASSERT_TRUE(waitUntil([&] { return fixture.quitsApproved == 1; }));
    EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::quit });
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(packagesIn(fixture.downloads).empty());
}

TEST(QuitFlow, actsOnThePhaseAsItIsWhenTheAlertIsAnswered)
{
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // While the alert is open, the collection ends by itself (as the 12-hour packaging would).
    AlertSeen seen;
    // The timer fires inside the alert's own event loop, since the request below blocks there. The
    // answer is prepared only after the discard, so the button cannot be pressed while the
    // collection still exists.
    QTimer::singleShot(0, &fixture.model(), [&] {
        fixture.model().discard(QuitAfter::no);
        answerNextAlert(QStringLiteral("Package & Quit"), seen);
    });
    fixture.quitFlow().request();
    ASSERT_TRUE(seen.shown);
    // The answer was to package, but nothing is left to package by then. The phase is read again
    // after the alert, so the quit is approved directly.
    EXPECT_EQ(fixture.quitsApproved, 1);
    // No controller answer was asked for, so none is waited on.
    EXPECT_TRUE(fixture.desktop.quitReplies.empty());
}

TEST(QuitFlow, theEndOfTheDesktopSessionPackagesIntoDownloadsWithoutAskingThenQuits)
{
    WindowFixture fixture;
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // The session's end leaves no time for questions, so the package goes to Downloads under an
    // automatic name, without an alert or a save panel.
    fixture.quitFlow().endSession();
    EXPECT_FALSE(alertOpen());
    ASSERT_TRUE(waitUntil([&] { return fixture.quitsApproved == 1; }));
    ASSERT_EQ(packagesIn(fixture.downloads).size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(fixture.collectionFolder));
    // A second signal while it ends changes nothing.
    fixture.quitFlow().endSession();
    EXPECT_EQ(fixture.quitsApproved, 1);
}

TEST(QuitFlow, theEndOfTheSessionAnswersAnOpenAlertAndFinishesAPackageAlreadyBeingWritten)
{
    {
        WindowFixture fixture;
        fixture.beginWithKeyboard();
        ASSERT_TRUE(fixture.waitForSamples(1));
        // The signal arrives while the user looks at the quit alert.
        QTimer::singleShot(50, &fixture.model(), [&] { fixture.quitFlow().endSession(); });
        // No answer is prepared here, so this call returns only because the session's end closes
        // the alert. The collection is then packaged once, not once for each of the two requests.
        fixture.quitFlow().request();
        EXPECT_FALSE(alertOpen());
        ASSERT_TRUE(waitUntil([&] { return fixture.quitsApproved == 1; }));
        EXPECT_EQ(packagesIn(fixture.downloads).size(), 1U);
    }
    {
        WindowFixture fixture;
        fixture.beginWithKeyboard();
        ASSERT_TRUE(fixture.waitForSamples(1));
        fixture.desktop.saveAnswers.push_back(fixture.downloads / "chosen.cvdiag");
        {
            ExecutorGate hold(*fixture.executor, fixture.model());
            fixture.model().choosePackage();
            // A package is already on its way, so the session's end waits for it and starts no
            // other. The approval cannot come while the gate holds the work.
            fixture.quitFlow().endSession();
            EXPECT_EQ(fixture.quitsApproved, 0);
        }
        ASSERT_TRUE(waitUntil([&] { return fixture.quitsApproved == 1; }));
        // The only file is the one the user chose; a second, automatically named package would
        // fail this comparison.
        EXPECT_EQ(packagesIn(fixture.downloads), std::vector { fixture.downloads / "chosen.cvdiag" });
    }
}

TEST(QuitFlow, theEndOfTheSessionQuitsAtOnceWithNothingOpenAndLeavesTheFolderOfAPackageThatFailed)
{
    WindowFixture fixture;
    fixture.quitFlow().endSession();
    EXPECT_EQ(fixture.quitsApproved, 1);

    WindowFixture failing;
    failing.beginWithKeyboard();
    ASSERT_TRUE(failing.waitForSamples(1));
    std::filesystem::remove(failing.downloads);
    writeFile(failing.downloads, "not a folder");
    failing.desktop.downloads = failing.downloads;
    failing.quitFlow().endSession();
    // Unlike a quit chosen in the alert, which stays when packaging fails, the session's end goes
    // through in spite of the failure.
    ASSERT_TRUE(waitUntil([&] { return failing.quitsApproved == 1; }));
    // Nothing collected is lost: the folder stays for the next launch to find.
    EXPECT_TRUE(std::filesystem::exists(failing.collectionFolder / "collection-timeline.jsonl"));
}

TEST(QuitFlow, theAlertNamesTheTemporaryFolderWhenThereIsNoDownloadsFolder)
{
    WindowFixture fixture;
    // Without a Downloads folder the automatic package goes to the temporary folder, and the alert
    // must name that place before the user agrees to it.
    fixture.desktop.downloads.reset();
    fixture.beginWithKeyboard();
    AlertSeen seen;
    answerNextAlert(QStringLiteral("Keep Collecting"), seen);
    fixture.quitFlow().request();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.informativeText,
        QStringLiteral("Package the collected information in the temporary folder %1 before quitting, or discard "
                       "this collection. Prompt collection turns off when the session ends.")
            .arg(QString::fromStdString(OBXDirectories::temporary().string())));
}
