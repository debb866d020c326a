// How obx-collector quits: at once, after asking, or once the package is written.
#pragma once

#include "controller/CollectorModel.hpp"

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

// Decides whether the application may quit. Outside a collection it quits at once; during a
// collection it asks, and a "Package & Quit" or "Discard & Quit" waits for the controller's one
// answer. A quit asked for while a package is written waits for the package, and says so.
// The end of the desktop session and the signals that end a process package without asking.
class QuitFlow : public QObject {
    Q_OBJECT

public:
    // The alert opens over `window`.
    QuitFlow(CollectorModel& model, QWidget* window, QObject* parent = nullptr);

    // A close of the window or File > Quit.
    void request();
    // Logout, shutdown, SIGTERM, SIGHUP or SIGINT: an open collection is packaged into the automatic
    // folder, a package being written is finished first, and then the application ends, even when
    // the package fails (its collection folder stays behind for the next launch to find).
    void endSession();
    // The controller's answer to the quit it was asked to decide.
    void answer(QuitReply reply);

    // True once a quit waits for the package being written.
    bool quitDeferred() const { return quitAfterPackaging_ || ending_; }

signals:
    // The application may end now.
    void quitApproved();
    // A quit now waits for the package being written.
    void quitDeferredChanged();

private:
    enum class Choice { packageAndQuit, keepCollecting, discardAndQuit };

    // Quits at once when nothing is being collected and defers while packaging; false while
    // collecting, when the user must be asked.
    bool settledByPhase();
    Choice ask();
    void decide(Choice choice);
    void phaseChanged();
    void deferUntilPackaged();

    CollectorModel& model_;
    QPointer<QWidget> window_;
    QPointer<QMessageBox> alert_;
    bool asking_ = false;
    bool awaitingAnswer_ = false;
    bool quitAfterPackaging_ = false;
    bool ending_ = false;
};
