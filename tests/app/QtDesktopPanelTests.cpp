// Tests of the Qt desktop's save and open panels: the name selected, its extension and the start folder.
#include "WindowTestSupport.hpp"

#include "app/QtDesktop.hpp"
#include "core/platform/Directories.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Reads the next file panel once it is shown and `ready` says so, then cancels it.
void inspectNextPanel(std::function<bool(QFileDialog&)> ready)
{
    // The timer is on the heap because this function returns before the panel opens. It then fires
    // inside the event loop of the panel call, which blocks the test until the panel closes.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, ready = std::move(ready)] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Tries again every 10 ms until the panel is visible and the caller is satisfied. The
        // callback must return true in the end, as nothing else here closes the panel.
        if (!panel || !panel->isVisible() || !ready(*panel))
            return;
        poll->stop();
        // Deletion is deferred because this code runs inside the timer's own signal.
        poll->deleteLater();
        panel->reject();
    });
    poll->start();
}

} // namespace

TEST(QtDesktopPanels, theSavePanelSelectsTheNameWithoutItsExtensionAndLeavesReplacingToTheController)
{
    TemporaryDirectory downloads;
    QtDesktop desktop;
    // Starts with the value the test rejects, so a panel that was never inspected cannot pass.
    bool asksToReplace = true;
    QString selected;
    inspectNextPanel([&](QFileDialog& panel) {
        auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The name may be filled in and selected after the panel appears, so false asks for
        // another try.
        if (!name || !name->hasSelectedText())
            return false;
        asksToReplace = !panel.testOption(QFileDialog::DontConfirmOverwrite);
        selected = name->selectedText();
        // Qt's default suffix is added only to a name without a dot, so it would leave "agent
        // stall v1.5" as it is. The desktop must add the extension itself.
        EXPECT_EQ(panel.defaultSuffix(), QString());
        return true;
    });
    const auto chosen = desktop.runSavePanel({ "Save diagnostic package", PanelContentType::diagnosticPackage,
        "Corvantide-OBX-20260101-101010-ABCDEF.cvdiag", downloads.path() });
    EXPECT_FALSE(chosen.has_value());
    EXPECT_FALSE(asksToReplace);
    EXPECT_EQ(selected, QStringLiteral("Corvantide-OBX-20260101-101010-ABCDEF"));
}

TEST(QtDesktopPanels, aNameTypedWithoutTheExtensionGetsIt)
{
    TemporaryDirectory downloads;
    QtDesktop desktop;
    // Only the package extension counts as one. The ".5" of a version and the ".zip" of another
    // format are kept as part of the name and get ".cvdiag" after them, while "case.cvdiag" does
    // not get it twice.
    for (const auto& [typed, saved] : { std::pair { "agent stall v1.5", "agent stall v1.5.cvdiag" },
             std::pair { "case.cvdiag", "case.cvdiag" }, std::pair { "notes.zip", "notes.zip.cvdiag" } }) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, typed = QString::fromUtf8(typed)] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* name = panel ? panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name || !panel->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            name->setText(typed);
            // Called by name because accept is protected in QFileDialog, and queued so the panel
            // closes after this timer handler has returned.
            QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
        });
        poll->start();
        const auto chosen = desktop.runSavePanel(
            { "Save diagnostic package", PanelContentType::diagnosticPackage, "proposed.cvdiag", downloads.path() });
        ASSERT_TRUE(chosen.has_value()) << typed;
        EXPECT_EQ(*chosen, downloads.path() / saved) << typed;
    }
}

TEST(QtDesktopPanels, theOpenPanelStartsInTheHomeFolderWideEnoughForItsColumns)
{
    QtDesktop desktop;
    QString directory;
    int width = 0;
    // The folder and width are read as soon as the panel is visible, so the callback is content at
    // the first try. The panel is then cancelled and its result is not needed.
    inspectNextPanel([&](QFileDialog& panel) {
        directory = panel.directory().absolutePath();
        width = panel.width();
        return true;
    });
    desktop.runOpenPanel({ "Add a server log", "Only event metadata is collected from this log.",
        { PanelContentType::plainText, PanelContentType::data } });
    EXPECT_EQ(directory, QFile::decodeName(QByteArray::fromStdString(OBXDirectories::home().native())));
    EXPECT_GE(width, 700);
}
