// Tests of the window's keyboard use and accessibility: Return, Space, tab order and what is read out.
#include "WindowTestSupport.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A key as the user types it in `topLevel`: to whatever holds its focus.
void press(QWidget& topLevel, Qt::Key key)
{
    // The focus is read again at each press, so a key sent after Tab goes to the widget Tab has
    // just reached. With nothing focused, the key goes to the top-level widget itself.
    QTest::keyClick(topLevel.focusWidget() ? topLevel.focusWidget() : &topLevel, key);
}

// Return must reach the ready screen for this to work, so a running collection has to be discarded
// first. The sheet is a child of the window that outlives its closing, so a pointer from an
// earlier call still works after the sheet is reopened.
QWidget* openSheet(WindowFixture& fixture)
{
    press(fixture.window(), Qt::Key_Return);
    auto* confirmation = sheet(fixture.window());
    EXPECT_TRUE(waitUntil([&] { return confirmation->isVisible(); }));
    return confirmation;
}

// Falls back to a placeholder instead of an empty string, so a failed comparison shows that the
// focus was on something other than a button, or on nothing.
QString focusedTitle(QWidget& topLevel)
{
    auto* button = qobject_cast<QAbstractButton*>(topLevel.focusWidget());
    return button ? shownTitle(*button) : QStringLiteral("<not a button>");
}

// Asks Qt's accessibility interface, as a screen reader does, and so gets the name that is really
// announced, including one derived from the widget's text. A widget without an interface gives an
// empty string.
QString accessibleName(QWidget& widget)
{
    auto* interface = QAccessible::queryAccessibleInterface(&widget);
    return interface ? interface->text(QAccessible::Name) : QString();
}

} // namespace

// One sheet goes through two openings: the first is cancelled with the checkbox ticked, the second
// begins with it clear. The second half depends on the first having undone the tick.
TEST(WindowKeyboard, returnPressesTheFocusedSheetButtonAndNeverBeginsFromTheCheckbox)
{
    WindowFixture fixture;
    auto* confirmation = openSheet(fixture);
    // "Begin" holds the focus when the sheet opens, so Return then Return begins.
    EXPECT_EQ(focusedTitle(*confirmation), text("Begin"));
    auto* checkbox = confirmation->findChild<QCheckBox*>();

    // Space ticks the focused checkbox; Return on it neither begins nor changes it.
    checkbox->setFocus();
    press(*confirmation, Qt::Key_Space);
    // The tick reaches the model at once, before "Begin" is pressed. That gives the later cancel
    // something to undo, and the test would prove little without it.
    ASSERT_TRUE(fixture.model().collectPrompts());
    // Qt has separate key codes for the main Return key and the keypad's Enter, so both are tried
    // on the checkbox.
    press(*confirmation, Qt::Key_Return);
    press(*confirmation, Qt::Key_Enter);
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::ready);
    EXPECT_TRUE(checkbox->isChecked());

    // Tab moves to "Cancel", and Return there cancels: no collection, prompts off again.
    press(*confirmation, Qt::Key_Tab);
    // Stops the test if the focus is elsewhere, because the next Return presses whatever holds it,
    // and on "Begin" that would start a collection.
    ASSERT_EQ(focusedTitle(*confirmation), text("Cancel"));
    press(*confirmation, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !confirmation->isVisible(); }));
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::ready);
    EXPECT_FALSE(fixture.model().collectPrompts());

    // Reopened, Tab from "Begin" reaches the checkbox, then "Cancel", then "Begin": reading order.
    openSheet(fixture);
    // Three Tabs from "Begin" come back to "Begin", so the sheet has exactly three stops and the
    // focus wraps round inside it.
    press(*confirmation, Qt::Key_Tab);
    EXPECT_EQ(confirmation->focusWidget(), checkbox);
    press(*confirmation, Qt::Key_Tab);
    EXPECT_EQ(focusedTitle(*confirmation), text("Cancel"));
    press(*confirmation, Qt::Key_Tab);
    EXPECT_EQ(focusedTitle(*confirmation), text("Begin"));
    press(*confirmation, Qt::Key_Return);
    // The phase is read without waiting, so Return must have started the collection by the time
    // the key press returns.
    ASSERT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
    // Consent follows the checkbox as it stands when the collection begins. The tick from the
    // cancelled opening must not carry over.
    EXPECT_FALSE(fixture.model().activePromptConsent());
}

TEST(WindowKeyboard, returnOnAFocusedRowCheckChecksAndSpaceKeepsTheFocusOnThatRow)
{
    OBXInstallation copy("/opt/Corvantide/Corvantide.app", "2.4.1", "2410", "com.corvantide.Corvantide");
    WindowFixture fixture({ copy });
    auto& window = fixture.window();
    // Verification of the found copy blocks until this call. Without it the wait below would time
    // out with the copy still being checked.
    fixture.releaseVerifications();
    ASSERT_TRUE(waitUntil([&] {
        // The size is tested as well because the list of running checks is also empty before
        // discovery has found anything.
        return fixture.model().installations().size() == 1 && fixture.model().checkingInstallations().empty();
    }));
    auto* check = visibleButton(window, text("Check"));
    ASSERT_NE(check, nullptr);

    check->setFocus();
    press(window, Qt::Key_Return);
    // A hidden sheet shows that the focused row button took Return, and that the key did not go on
    // to open the confirmation as it does on the ready screen.
    EXPECT_FALSE(sheet(window)->isVisible());
    ASSERT_TRUE(waitUntil([&] { return fixture.model().checkingInstallations().empty(); }));
    // The button is looked up afresh after the check, so the test does not depend on the row
    // keeping the same widget while it is being checked.
    ASSERT_TRUE(waitUntil([&] { return visibleButton(window, text("Check")) != nullptr; }));

    visibleButton(window, text("Check"))->setFocus();
    press(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return fixture.model().checkingInstallations().empty(); }));
    // The focus is polled rather than read once, since it may come back to the row's button a
    // little after the check has ended.
    ASSERT_TRUE(waitUntil([&] { return focusedTitle(window) == text("Check"); }));
    EXPECT_FALSE(sheet(window)->isVisible());
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::ready);
}

TEST(WindowKeyboard, tabFollowsReadingOrderAndReturnPressesTheFocusedCollectionControl)
{
    OBXInstallation copy("/opt/Corvantide/Corvantide.app", "2.4.1", "2410", "com.corvantide.Corvantide");
    WindowFixture fixture({ copy });
    fixture.releaseVerifications();
    ASSERT_TRUE(waitUntil([&] {
        return fixture.model().checkingInstallations().empty() && fixture.model().installations().size() == 1;
    }));
    fixture.beginWithKeyboard();
    ASSERT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
    ASSERT_TRUE(fixture.waitForSamples(1));
    // Handles the events still queued after the first sample, so the walk below starts from a
    // settled set of controls.
    QApplication::processEvents();

    auto& window = fixture.window();
    visibleButton(window, text("Check"))->setFocus();
    QStringList visited;
    // The focused control is recorded before Tab is pressed, so "Check" is the first entry and the
    // sixth Tab leads to a stop that is not recorded.
    for (int stop = 0; stop < 6; ++stop) {
        auto* focused = window.focusWidget();
        // The link is recognised by its object name and written as a fixed mark, which keeps its
        // wording out of the expected order.
        visited.append(focused->objectName() == QStringLiteral("supportLink") ? text("<link>") : focusedTitle(window));
        press(window, Qt::Key_Tab);
    }
    // Joining the stops into one string makes a failure print the whole order at once, not just
    // the first stop that differs.
    EXPECT_EQ(visited.join(QStringLiteral(" | ")).toStdString(),
        "Check | Mark Stall | Add Server Log… | Discard | <link> | Finish & Package");

    // Return must press this button and nothing else: one stop is marked, and the phase stays at
    // collecting because "Finish & Package" was not triggered.
    visibleButton(window, text("Mark Stall"))->setFocus();
    press(window, Qt::Key_Return);
    EXPECT_EQ(fixture.model().markedStops(), 1);
    EXPECT_EQ(fixture.model().phase(), CollectorModel::Phase::collecting);
}

TEST(WindowAccessibility, countersReadAsOnePhraseAndTheSheetReadsItsTextBeforeTheCheckbox)
{
    WindowFixture fixture;
    auto& window = fixture.window();
    fixture.beginWithKeyboard();
    ASSERT_TRUE(fixture.waitForSamples(1));
    visibleButton(window, text("Mark Stall"))->click();
    auto* samples = window.findChild<QWidget*>(QStringLiteral("samplesTile"));
    auto* stops = window.findChild<QWidget*>(QStringLiteral("markedStopsTile"));
    ASSERT_NE(samples, nullptr);
    // The expected count comes from the model, and the noun follows it: 1 gives "1 sample", 2
    // gives "2 samples". The tile's number and caption must be announced together as that one
    // phrase.
    EXPECT_EQ(accessibleName(*samples),
        QStringLiteral("%1 %2")
            .arg(fixture.model().progress()->samples)
            .arg(fixture.model().progress()->samples == 1 ? text("sample") : text("samples")));
    EXPECT_EQ(accessibleName(*stops), text("1 marked stop"));
    visibleButton(window, text("Mark Stall"))->click();
    EXPECT_EQ(accessibleName(*stops), text("2 marked stops"));
    // Discarding brings back the ready screen, where Return opens the sheet for the second half of
    // the test.
    visibleButton(window, text("Discard"))->click();

    auto* confirmation = openSheet(fixture);
    auto* interface = QAccessible::queryAccessibleInterface(confirmation);
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(interface->text(QAccessible::Name), text("The Corvantide Obrexa Utility is about to begin."));
    EXPECT_TRUE(interface->text(QAccessible::Description).startsWith(text("This OBX utility allows a user")));
    // Both positions start at -1, meaning not found. The children are walked in the interface's
    // order, which is the order assistive tools are given.
    int explanation = -1;
    int checkbox = -1;
    for (int index = 0; index < interface->childCount(); ++index) {
        auto* child = interface->child(index);
        if (child->text(QAccessible::Name).startsWith(text("This OBX utility")))
            explanation = index;
        if (child->role() == QAccessible::CheckBox)
            checkbox = index;
    }
    // With the explanation known to be at 0 or later, the comparison below also fails when no
    // checkbox was found, because no such index is less than -1.
    ASSERT_GE(explanation, 0);
    EXPECT_LT(explanation, checkbox);
}
