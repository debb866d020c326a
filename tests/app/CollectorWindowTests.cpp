// Tests of the collector's window through its screens: ready, sheet, collecting, packaging and complete.
#include "WindowTestSupport.hpp"

#include "app/BusyIndicator.hpp"
#include "app/SymbolText.hpp"
#include "controller/CollectorMessages.hpp"
#include "core/collection/session/Settings.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A label that is not found gives "<hidden>", so a comparison fails with a readable value instead
// of dereferencing null.
QString shownText(QWidget& root, const char* name)
{
    auto* label = visibleChild<QLabel>(root, QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<hidden>");
}

// Reads the symbol's name from the widget's dynamic property. An absent line gives an empty
// string, which matches neither "eye" nor "eye.slash".
QString promptLineSymbol(QWidget& root)
{
    auto* line = visibleChild<SymbolText>(root, QStringLiteral("promptLine"));
    return line ? line->property("symbol").toString() : QString();
}

} // namespace

// Walks the ready screen from top to bottom and then opens the sheet. The model must still be in
// the ready phase at the end: showing the sheet starts nothing, only confirming it does.
TEST(CollectorWindow, readyScreenShowsWhatACollectionGathersAndReturnOpensTheSheet)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    EXPECT_EQ(window.windowTitle(), text("Corvantide Obrexa Collector"));
    EXPECT_EQ(window.centralWidget()->size(), QSize(680, 680));
    EXPECT_TRUE(showsText(window, text("Corvantide")));
    EXPECT_TRUE(showsText(window, text("Obrexa Collector")));
    EXPECT_EQ(shownText(window, "version"), text("1.0.0 (1)"));
    EXPECT_TRUE(showsText(window, text("Ready to collect")));
    for (const char* feature : { "App versions, system details, and clock settings",
             "Proxy and agent activity, usage, and log summaries", "Saved prompts and outputs excluded by default" })
        EXPECT_TRUE(showsText(window, text(feature))) << feature;
    // Null is the expected result here: without a failure the error line must not be visible, and
    // neither must the button that belongs to a running collection.
    EXPECT_EQ(visibleChild<SymbolText>(window, QStringLiteral("errorLine")), nullptr);
    EXPECT_NE(visibleButton(window, text("Begin")), nullptr);
    EXPECT_EQ(visibleButton(window, text("Mark Stall")), nullptr);

    // The privacy note names this machine the Linux way, and the link writes to the one contact.
    EXPECT_TRUE(shownText(window, "privacyNote").contains(text("file locally to this computer.")));
    auto* link = visibleChild<QPushButton>(window, QStringLiteral("supportLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(shownTitle(*link), QString::fromStdString(OBXSettings::supportContact()));
    EXPECT_EQ(link->toolTip(), QString::fromStdString("mailto:" + OBXSettings::supportContact()));
    link->click();
    // The desktop double records the bare address, while the tooltip checked above carries the
    // same address with the "mailto:" prefix.
    EXPECT_EQ(fixture.desktop.mailedTo, std::vector<std::string> { OBXSettings::supportContact() });

    // The key goes to the window and not to the button, so this covers the screen's default action
    // and not a focused button.
    QTest::keyClick(&window, Qt::Key_Return);
    auto* confirmation = sheet(window);
    ASSERT_TRUE(waitUntil([&] { return confirmation->isVisible(); }));
    EXPECT_EQ(confirmation->width(), 520);
    // Window modality blocks the sheet's parent window while it is open and leaves other top-level
    // windows alone.
    EXPECT_EQ(confirmation->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(showsText(*confirmation, text("The Corvantide Obrexa Utility is about to begin.")));
    auto* checkbox = visibleChild<QCheckBox>(*confirmation, QString());
    ASSERT_NE(checkbox, nullptr);
    EXPECT_EQ(checkbox->text(), text("Collect prompts"));
    EXPECT_FALSE(checkbox->isChecked());
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::ready);
}

// Consent must not outlive a cancelled sheet. The test switches it on, cancels, and then checks
// both places that hold it: the model's flag at once and the checkbox when the sheet opens again.
TEST(CollectorWindow, escapeCancelsTheSheetAndTheCheckboxIsOffNextTime)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    QTest::keyClick(&window, Qt::Key_Return);
    // This pointer is used again after the sheet has closed and reopened, so the test relies on
    // the window hiding and showing one sheet object. Deleting the sheet on close would leave this
    // pointer and the checkbox's dangling.
    auto* confirmation = sheet(window);
    ASSERT_TRUE(waitUntil([&] { return confirmation->isVisible(); }));
    auto* checkbox = confirmation->findChild<QCheckBox*>();
    checkbox->click();
    // Makes sure that the click reached the model; otherwise the later check for false would pass
    // without any reset having happened.
    EXPECT_TRUE(fixture.model().collectPrompts());

    QTest::keyClick(confirmation, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !confirmation->isVisible(); }));
    EXPECT_FALSE(fixture.model().showConfirmation());
    EXPECT_FALSE(fixture.model().collectPrompts());
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::ready);

    // Reopened with the mouse this time and closed with Cancel below, so both ways in and both
    // ways out of the sheet are covered.
    visibleButton(window, text("Begin"))->click();
    ASSERT_TRUE(waitUntil([&] { return confirmation->isVisible(); }));
    EXPECT_FALSE(checkbox->isChecked());
    visibleButton(*confirmation, text("Cancel"))->click();
    EXPECT_TRUE(waitUntil([&] { return !confirmation->isVisible(); }));
}

TEST(CollectorWindow, collectingShowsZeroCountersBeforeTheFirstSampleAndARunningTimer)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    // The gate must exist before the collection begins. It holds back the executor's work, so the
    // first sample cannot land while the zero counters are being checked.
    ExecutorGate hold(*fixture.executor, fixture.model());
    fixture.beginWithKeyboard();
    ASSERT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
    EXPECT_FALSE(sheet(window)->isVisible());

    EXPECT_EQ(shownText(window, "statusTitle"), text("Collection in progress"));
    // The dot's look is driven by this property: false while collecting, true once packaging
    // starts, as the packaging test checks.
    EXPECT_FALSE(visibleChild<QLabel>(window, QStringLiteral("statusDot"))->property("packaging").toBool());
    EXPECT_EQ(shownText(window, "samples"), text("0"));
    EXPECT_EQ(shownText(window, "logSources"), text("0"));
    EXPECT_EQ(shownText(window, "markedStops"), text("0"));
    EXPECT_EQ(shownText(window, "elapsed"), text("0:00:00"));
    EXPECT_TRUE(showsText(window,
        text("Use Corvantide and Xcode as usual. If the agent stalls, click Mark Stall to capture what it was "
             "waiting for.")));
    EXPECT_TRUE(showsText(window, text("Samples every 30 seconds. Automatically packages after 12 hours.")));
    // Consent off: the excluded line and no explanation.
    EXPECT_EQ(promptLineSymbol(window), text("eye.slash"));
    EXPECT_TRUE(showsText(window, text("Saved prompts and outputs are excluded.")));
    EXPECT_EQ(visibleChild<QLabel>(window, QStringLiteral("promptNote")), nullptr);
    // All four controls are enabled before any sample has landed, so the user can mark, discard or
    // finish straight away.
    for (const char* control : { "Mark Stall", "Add Server Log…", "Discard", "Finish & Package" }) {
        auto* button = visibleButton(window, text(control));
        ASSERT_NE(button, nullptr) << control;
        EXPECT_TRUE(button->isEnabled()) << control;
    }
    // Return does not finish a collection.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_FALSE(sheet(window)->isVisible());

    // "Mark Stall" counts at once; the counters follow the first sample when it lands.
    visibleButton(window, text("Mark Stall"))->click();
    // Read while the gate is still closed, so the count cannot come from work done on the
    // executor.
    EXPECT_EQ(shownText(window, "markedStops"), text("1"));
    hold.open();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // Both counters are compared with the model's progress and not with fixed numbers, so the
    // check holds however many samples have landed by now.
    EXPECT_EQ(shownText(window, "samples"), QString::number(fixture.model().progress()->samples));
    EXPECT_EQ(shownText(window, "logSources"), QString::number(fixture.model().progress()->sources));

    // Moves the fixture's clock on by 3725 seconds, which the label shows as 1:02:05: hours
    // unpadded, minutes and seconds with two digits. The wait gives the window up to three real
    // seconds to refresh the label.
    fixture.now += std::chrono::hours(1) + std::chrono::minutes(2) + std::chrono::seconds(5);
    EXPECT_TRUE(waitUntil([&] { return shownText(window, "elapsed") == text("1:02:05"); }, std::chrono::seconds(3)));

    visibleButton(window, text("Add Server Log…"))->click();
    // Asserted and not merely expected, because the next line indexes the first request and would
    // read past the end of an empty list.
    ASSERT_EQ(fixture.desktop.openRequests.size(), 1U);
    EXPECT_EQ(fixture.desktop.openRequests[0].title, "Add a server log");
}

// The counterpart of the collecting test, which runs with consent off. The sheet is confirmed with
// the mouse here, because the checkbox has to be clicked between opening and confirming it.
TEST(CollectorWindow, promptConsentShowsTheEyeLineAndItsExplanation)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    visibleButton(window, text("Begin"))->click();
    auto* confirmation = sheet(window);
    ASSERT_TRUE(waitUntil([&] { return confirmation->isVisible(); }));
    confirmation->findChild<QCheckBox*>()->click();
    visibleButton(*confirmation, text("Begin"))->click();
    // Checked without a wait: confirming the sheet must change the phase within the click itself.
    ASSERT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
    EXPECT_EQ(promptLineSymbol(window), text("eye"));
    EXPECT_TRUE(showsText(window, text("Saved prompt/output collection is on for this session.")));
    EXPECT_EQ(shownText(window, "promptNote"),
        text("Only available saved records are included. This utility does not turn on Corvantide recording. "
             "Collection permission resets when this session ends."));
}

// Follows one session from its first sample to the saved package. Packaging is held at the gate so
// that its short-lived screen can be checked, then released to reach the complete screen.
TEST(CollectorWindow, packagingDisablesTheControlsAndCompleteShowsThePackage)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    const auto destination = fixture.downloads / "support-case.cvdiag";
    // The answer for the save dialog is queued before "Finish & Package" is clicked, since the
    // click asks for a destination straight away.
    fixture.desktop.saveAnswers.push_back(destination);

    // Created only after the first sample has landed. A gate closed any earlier would hold that
    // sample back too, and the wait above would not end in success.
    ExecutorGate hold(*fixture.executor, fixture.model());
    visibleButton(window, text("Finish & Package"))->click();
    ASSERT_EQ(fixture.model().phase(), CollectorModel::Phase::packaging);
    EXPECT_EQ(shownText(window, "statusTitle"), text("Packaging diagnostics…"));
    EXPECT_TRUE(visibleChild<QLabel>(window, QStringLiteral("statusDot"))->property("packaging").toBool());
    // The counters and the elapsed time stay on screen during packaging and keep the values of the
    // session being packaged.
    EXPECT_EQ(shownText(window, "samples"), text("1"));
    EXPECT_NE(visibleChild<QLabel>(window, QStringLiteral("elapsed")), nullptr);
    for (const char* control : { "Mark Stall", "Add Server Log…", "Discard" })
        EXPECT_FALSE(visibleButton(window, text(control))->isEnabled()) << control;
    // The finish button disappears, unlike the three others, which stay visible but disabled. The
    // busy indicator is shown in this state.
    EXPECT_EQ(visibleButton(window, text("Finish & Package")), nullptr);
    EXPECT_NE(visibleChild<BusyIndicator>(window, QStringLiteral("packagingIndicator")), nullptr);

    hold.open();
    ASSERT_TRUE(waitUntil([&] { return fixture.model().phase() == CollectorModel::Phase::complete; }));
    EXPECT_TRUE(showsText(window, text("Your diagnostic package is ready")));
    EXPECT_TRUE(showsText(window,
        text("Your .cvdiag file is saved locally. Prompt collection is now off. For sharing instructions, contact ")
            + QString::fromStdString(OBXSettings::supportContact()) + text(".")));
    EXPECT_EQ(shownText(window, "packageName"), text("support-case.cvdiag"));
    EXPECT_EQ(shownText(window, "promptStatus"), QString::fromStdString(fixture.model().progress()->promptStatus));
    EXPECT_EQ(visibleChild<BusyIndicator>(window, QStringLiteral("packagingIndicator")), nullptr);
    visibleButton(window, text("Show Package in File Manager"))->click();
    // The path handed to the file manager must be the one chosen in the save dialog, and it must
    // be asked for exactly once.
    EXPECT_EQ(fixture.desktop.revealed, std::vector<std::filesystem::path> { destination });

    // Return on the complete screen opens the sheet for another session.
    ASSERT_NE(visibleButton(window, text("Begin Another Session")), nullptr);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return sheet(window)->isVisible(); }));
}

// Drives one button through success, two kinds of failure and success again, and checks after each
// click what the error line says.
TEST(CollectorWindow, reviewContentsOpensThePackagesReportAndSaysWhyItCouldNot)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    const auto destination = fixture.downloads / "support-case.cvdiag";
    fixture.desktop.saveAnswers.push_back(destination);
    visibleButton(window, text("Finish & Package"))->click();
    ASSERT_TRUE(waitUntil([&] { return fixture.model().phase() == CollectorModel::Phase::complete; }));

    auto* review = visibleChild<QPushButton>(window, QStringLiteral("reviewContents"));
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(shownTitle(*review), text("Review Contents…"));
    review->click();
    EXPECT_EQ(fixture.desktop.reportsOpened, std::vector<std::filesystem::path> { destination });
    EXPECT_EQ(visibleChild<SymbolText>(window, QStringLiteral("errorLine")), nullptr);

    // Each failure is paired with its own sentence, so a new failure kind needs a row here to be
    // covered.
    const std::pair<ReportFailure, const char*> failures[] = {
        { ReportFailure::inspectorMissing, CollectorMessages::inspectorMissing },
        { ReportFailure::inspectorFailed, CollectorMessages::inspectorFailed },
    };
    for (const auto& [failure, sentence] : failures) {
        fixture.desktop.reportFailure = failure;
        review->click();
        // Looked up afresh after every click. On the second pass the text must have changed from
        // the first sentence to the second, which shows that a new failure replaces the old one.
        auto* error = visibleChild<SymbolText>(window, QStringLiteral("errorLine"));
        ASSERT_NE(error, nullptr) << sentence;
        EXPECT_EQ(error->text(), QString::fromLatin1(sentence));
    }

    // Shown again, the report clears the last failure.
    fixture.desktop.reportFailure.reset();
    review->click();
    EXPECT_EQ(visibleChild<SymbolText>(window, QStringLiteral("errorLine")), nullptr);
    // Four requests: the first success, the two failures and the last success. The double records
    // a request even when it is set to fail, so failed attempts count too.
    EXPECT_EQ(fixture.desktop.reportsOpened.size(), 4U);
}

// A session that cannot be created must leave the user on the ready screen with the reason, and
// the next attempt must start without that message.
TEST(CollectorWindow, aFailedBeginClosesTheSheetAndShowsTheErrorUnderTheReadyScreen)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    // Set before beginning, because the session is created when the sheet is confirmed.
    fixture.sessionCreationFails = true;
    fixture.beginWithKeyboard();
    EXPECT_TRUE(waitUntil([&] { return !sheet(window)->isVisible(); }));
    EXPECT_TRUE(showsText(window, text("Ready to collect")));
    auto* error = visibleChild<SymbolText>(window, QStringLiteral("errorLine"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QString::fromLatin1(CollectorMessages::folderNotCreated));
    EXPECT_EQ(error->property("symbol").toString(), text("exclamationmark.triangle"));

    // Discard keeps a message on screen; opening the sheet clears it.
    fixture.sessionCreationFails = false;
    // The same window and model are used again, so this also shows that a failed begin leaves
    // nothing behind that blocks a later one.
    fixture.beginWithKeyboard();
    ASSERT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
    EXPECT_EQ(visibleChild<SymbolText>(window, QStringLiteral("errorLine")), nullptr);
    visibleButton(window, text("Discard"))->click();
    EXPECT_TRUE(showsText(window, text("Ready to collect")));
}

// Takes two copies through discovery, a held verification, its result and a second check of one
// row. The fixture keeps verifications pending until they are released, which makes the checking
// state stable enough to look at.
TEST(CollectorWindow, installedCopiesAreFoundOnFirstShowingAndVerifiedRowByRow)
{
    OBXInstallation first("/Applications/Corvantide.app", "2.4.1", "2410", "com.corvantide.Corvantide");
    OBXInstallation second("/Users/user/Applications/Corvantide.app", "2.3.0", "2300", "com.corvantide.Corvantide");
    WindowFixture fixture({ first, second });
    auto& window = fixture.window();
    ASSERT_TRUE(waitUntil([&] { return fixture.model().installations().size() == 2; }));
    // Waited for separately: the copies being listed does not yet mean that both verifications
    // have started.
    ASSERT_TRUE(waitUntil([&] { return fixture.model().checkingInstallations().size() == 2; }));
    EXPECT_TRUE(showsText(window, text("v2.4.1")));
    EXPECT_TRUE(showsText(window, text("v2.3.0")));
    // Both copies are being verified: each row's "Check" waits.
    auto rows = window.findChildren<QWidget*>(QStringLiteral("installationRow"));
    ASSERT_EQ(rows.size(), 2);
    for (auto* row : rows) {
        ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
        EXPECT_FALSE(visibleButton(*row, text("Check"))->isEnabled());
        EXPECT_NE(visibleChild<BusyIndicator>(*row, QStringLiteral("checking")), nullptr);
    }

    fixture.releaseVerifications();
    ASSERT_TRUE(waitUntil([&] { return fixture.model().checkingInstallations().empty(); }));
    // The rows are looked up again and not taken from the earlier list, so the test does not
    // depend on the window keeping its row widgets when the results arrive.
    for (auto* row : window.findChildren<QWidget*>(QStringLiteral("installationRow"))) {
        ASSERT_TRUE(waitUntil([&] { return row->isVisible(); }));
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("verification"))->property("symbol").toString(),
            text("checkmark.seal.fill"));
        EXPECT_TRUE(visibleButton(*row, text("Check"))->isEnabled());
    }

    // A row's "Check" verifies that copy again.
    visibleButton(*window.findChildren<QWidget*>(QStringLiteral("installationRow")).first(), text("Check"))->click();
    // The set must hold the first path alone, so the click may not restart the other copy. It is
    // read directly after the click, before the event loop can deliver a result.
    EXPECT_EQ(fixture.model().checkingInstallations(), std::set<std::string> { first.path });
    ASSERT_TRUE(waitUntil([&] { return fixture.model().checkingInstallations().empty(); }));
    // Discovery belongs to the first showing. Hiding the window and showing it again must not
    // start another search, so the flag is read right after show().
    window.hide();
    window.show();
    EXPECT_FALSE(fixture.model().discoveringInstallations());
}
