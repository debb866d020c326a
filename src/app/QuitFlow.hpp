#pragma once

#include "controller/CollectorModel.hpp"

#include <QObject>
#include <QPointer>

class QWidget;

// Decides whether the application may quit. Outside a collection it quits at once; while a
// package is written it refuses; during a collection it asks, and a "Package & Quit" or
// "Discard & Quit" waits for the controller's one answer.
class QuitFlow : public QObject {
    Q_OBJECT

public:
    // The alert opens over `window`.
    QuitFlow(CollectorModel& model, QWidget* window, QObject* parent = nullptr);

    // A close of the window or File > Quit.
    void request();
    // The controller's answer to the quit it was asked to decide.
    void answer(QuitReply reply);

signals:
    // The application may end now.
    void quitApproved();

private:
    enum class Choice { packageAndQuit, keepCollecting, discardAndQuit };

    // Quits at once when nothing is being collected and refuses while packaging; false while
    // collecting, when the user must be asked.
    bool settledByPhase();
    Choice ask();
    void decide(Choice choice);

    CollectorModel& model_;
    QPointer<QWidget> window_;
    bool asking_ = false;
    bool awaitingAnswer_ = false;
};
