// Starts obx-collector, the collector's window application.
#include "app/CollectorWindow.hpp"
#include "app/InterruptedCollectionOffer.hpp"
#include "app/QtDesktop.hpp"
#include "app/QuitFlow.hpp"
#include "app/SingleInstance.hpp"
#include "controller/CollectorModel.hpp"
#include "controller/SignalPipe.hpp"
#include "core/collection/session/Release.hpp"
#include "core/platform/Command.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Answers the two terminal options, settles which process is the running collector, then wires the
// desktop, model, window and quit flow together and runs the event loop. Each quit request,
// whether from the window, a signal or the desktop session, goes through the quit flow, and its
// approval ends the loop. The instance is then released and background work stopped before the
// process returns.
constexpr const char* usage = "usage: obx-collector [--version | --help]\n"
                              "Opens the Corvantide Obrexa Collector window. Without a display, use obx-collect.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered before Qt looks for a display, so that they work in any terminal.
    for (int index = 1; index < argc; ++index) {
        // The first match wins: "--help --version" prints the usage. Other arguments are passed on
        // to Qt.
        if (std::strcmp(argv[index], "--version") == 0) {
            std::printf("obx-collector %s (%s)\n", OBXRelease::version().c_str(), OBXRelease::build().c_str());
            return 0;
        }
        if (std::strcmp(argv[index], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("obx-collector"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvantide Obrexa Collector"));
    QApplication::setDesktopFileName(QStringLiteral("obx-collector"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/obx-collector.svg")));

    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    // A launch that finds the lock held can block here for about four seconds, two to connect and
    // two for the reply. Only an answered request counts as success for the calling shell.
    switch (instance.claim()) {
    case SingleInstance::Claim::claimed:
        break;
    case SingleInstance::Claim::forwarded:
        std::fputs("obx-collector is already running; its window was brought forward.\n", stderr);
        return 0;
    case SingleInstance::Claim::unanswered:
        std::fputs("obx-collector is already running but did not answer; try again in a moment.\n", stderr);
        return 1;
    }

    // The model needs the desktop and the window needs both, so the desktop is built first and
    // gets its window afterwards.
    QtDesktop desktop;
    CollectorModel model(desktop);
    CollectorWindow window(model, desktop);
    QuitFlow quitFlow(model, &window);
    desktop.setWindow(&window);
    // Closes the circle: the quit flow asks the model, the model replies through the desktop, and
    // the reply returns to the quit flow, which ignores it unless it is waiting for one.
    desktop.setQuitReplyHandler([&quitFlow](QuitReply reply) { quitFlow.answer(reply); });
    QObject::connect(&window, &CollectorWindow::quitRequested, &quitFlow, &QuitFlow::request);
    QObject::connect(&quitFlow, &QuitFlow::quitApproved, &application, [] { QCoreApplication::exit(0); });
    // The signal carries no value and is also emitted when a failed package cancels the wait, so
    // the current state is read each time.
    QObject::connect(&quitFlow, &QuitFlow::quitDeferredChanged, &window,
        [&window, &quitFlow] { window.setQuitDeferred(quitFlow.quitDeferred()); });

    // Logout, shutdown, a closed terminal and Ctrl-C package an open collection, as "Package & Quit" does.
    bool endedBySignal = false;
    // Declared after the quit flow and the flag it captures, so it is destroyed before them. A
    // repeated signal changes nothing, since the session is already ending.
    const SignalPipe endingSignals({ SIGINT, SIGTERM, SIGHUP }, [&quitFlow, &endedBySignal](int) {
        endedBySignal = true;
        quitFlow.endSession();
    });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &quitFlow, [&quitFlow](QSessionManager&) {
        // The desktop session ends when this returns, so the package is written first.
        QEventLoop packaged;
        bool approved = false;
        QObject::connect(&quitFlow, &QuitFlow::quitApproved, &packaged, [&packaged, &approved] {
            approved = true;
            packaged.quit();
        });
        quitFlow.endSession();
        // Outside a collection the approval comes during `endSession`, before this loop runs.
        // Quitting a loop that has not started has no effect, so without the flag it would wait
        // for an approval already given.
        if (!approved)
            packaged.exec();
    });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        // Raising alone would leave a minimised window minimised.
        window.showNormal();
        window.raise();
        window.activateWindow();
    });

    window.show();
    window.raise();
    window.activateWindow();
    // Waits for the event loop, so the offer opens over a window already shown.
    QTimer::singleShot(0, &window, [&window, &desktop] { InterruptedCollectionOffer::offer(&window, desktop); });
    const int status = QApplication::exec();

    // Ending: a new launch may run at once, and no tool of discovery or verification outlives the window.
    instance.release();
    model.dropQueuedBackgroundWork();
    OBXCommand::stopAll();
    window.hide();
    // Only a signal leads to a message here; a logout or an ordinary quit prints nothing. Still
    // being in the collecting phase without an archive means that packaging failed.
    if (endedBySignal) {
        if (const auto& archive = model.archive())
            std::fprintf(stderr, "obx-collector: the collection was packaged into %s\n", archive->c_str());
        else if (model.phase() == CollectorModel::Phase::collecting)
            std::fputs("obx-collector: the collection could not be packaged; its folder stays in the temporary "
                       "directory.\n",
                stderr);
    }
    return status;
}
