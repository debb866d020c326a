#include "app/CollectorWindow.hpp"
#include "app/InterruptedCollectionOffer.hpp"
#include "app/QtDesktop.hpp"
#include "app/QuitFlow.hpp"
#include "app/SingleInstance.hpp"
#include "controller/CollectorModel.hpp"
#include "core/collection/session/OBXRelease.hpp"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* usage = "usage: obx-collector [--version | --help]\n"
                              "Opens the Corvantide Obrexa Collector window. Without a display, use obx-collect.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered before Qt looks for a display, so that they work in any terminal.
    for (int index = 1; index < argc; ++index) {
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
    if (!instance.claim()) {
        std::fputs("obx-collector is already running; its window was brought forward.\n", stderr);
        return 0;
    }

    QtDesktop desktop;
    CollectorModel model(desktop);
    CollectorWindow window(model, desktop);
    QuitFlow quitFlow(model, &window);
    desktop.setWindow(&window);
    desktop.setQuitReplyHandler([&quitFlow](QuitReply reply) { quitFlow.answer(reply); });
    QObject::connect(&window, &CollectorWindow::quitRequested, &quitFlow, &QuitFlow::request);
    QObject::connect(&quitFlow, &QuitFlow::quitApproved, &application, [] { QCoreApplication::exit(0); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });

    window.show();
    window.raise();
    window.activateWindow();
    QTimer::singleShot(0, &window, [&window, &desktop] { InterruptedCollectionOffer::offer(&window, desktop); });
    return QApplication::exec();
}
