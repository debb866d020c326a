// The quit alert and the quit decisions for each phase, the controller's answer and the session's end.
#include "app/QuitFlow.hpp"

#include "app/DisplayPath.hpp"
#include "app/Look.hpp"
#include "core/platform/Directories.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

QuitFlow::QuitFlow(CollectorModel& model, QWidget* window, QObject* parent)
    : QObject(parent)
    , model_(model)
    , window_(window)
{
    connect(&model_, &CollectorModel::phaseChanged, this, &QuitFlow::phaseChanged);
}

void QuitFlow::request()
{
    // A second request while the alert is open or the controller is deciding changes nothing.
    if (asking_ || awaitingAnswer_ || ending_ || settledByPhase())
        return;
    asking_ = true;
    const Choice choice = ask();
    asking_ = false;
    decide(choice);
}

void QuitFlow::endSession()
{
    if (ending_)
        return;
    ending_ = true;
    // An open alert is answered for the user; its own answer is then ignored.
    if (alert_)
        alert_->reject();
    switch (model_.phase()) {
    case CollectorModel::Phase::ready:
    case CollectorModel::Phase::complete:
        emit quitApproved();
        return;
    case CollectorModel::Phase::packaging:
        emit quitDeferredChanged();
        return;
    case CollectorModel::Phase::collecting:
        if (awaitingAnswer_)
            return;
        awaitingAnswer_ = true;
        emit quitDeferredChanged();
        model_.finishAutomatically(QuitAfter::yes);
        return;
    }
}

bool QuitFlow::settledByPhase()
{
    switch (model_.phase()) {
    case CollectorModel::Phase::packaging:
        deferUntilPackaged();
        return true;
    case CollectorModel::Phase::ready:
    case CollectorModel::Phase::complete:
        emit quitApproved();
        return true;
    case CollectorModel::Phase::collecting:
        return false;
    }
    return true;
}

void QuitFlow::deferUntilPackaged()
{
    if (quitAfterPackaging_)
        return;
    quitAfterPackaging_ = true;
    emit quitDeferredChanged();
}

QuitFlow::Choice QuitFlow::ask()
{
    QMessageBox alert(window_);
    alert_ = &alert;
    alert.setObjectName(QStringLiteral("quitAlert"));
    alert.setWindowModality(Qt::WindowModal);
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QStringLiteral("Quit Corvantide Obrexa Collector"));
    alert.setText(QStringLiteral("Finish your diagnostic collection?"));
    // The words name the folder the package really goes to.
    const auto folder = model_.automaticPackageFolder();
    const QString place = folder == OBXDirectories::temporary()
        ? QStringLiteral("in the temporary folder %1").arg(displayPath(folder, OBXDirectories::home()))
        : QStringLiteral("in Downloads");
    alert.setInformativeText(QStringLiteral("Package the collected information %1 before quitting, or discard this "
                                            "collection. Prompt collection turns off when the session ends.")
                                 .arg(place));
    // One role for all three keeps them in this order on every desktop.
    auto* package = alert.addButton(Look::buttonTitle(QStringLiteral("Package & Quit")), QMessageBox::ActionRole);
    auto* keep = alert.addButton(QStringLiteral("Keep Collecting"), QMessageBox::ActionRole);
    auto* discard = alert.addButton(Look::buttonTitle(QStringLiteral("Discard & Quit")), QMessageBox::ActionRole);
    alert.setDefaultButton(package);
    alert.setEscapeButton(keep);
    alert.exec();
    alert_ = nullptr;
    if (alert.clickedButton() == package)
        return Choice::packageAndQuit;
    if (alert.clickedButton() == discard)
        return Choice::discardAndQuit;
    return Choice::keepCollecting;
}

void QuitFlow::decide(Choice choice)
{
    // The alert ran its own event loop: the collection may have moved on while it was open.
    if (ending_ || choice == Choice::keepCollecting || settledByPhase())
        return;
    awaitingAnswer_ = true;
    if (choice == Choice::packageAndQuit)
        model_.finishAutomatically(QuitAfter::yes);
    else
        model_.discard(QuitAfter::yes);
}

void QuitFlow::answer(QuitReply reply)
{
    if (!awaitingAnswer_)
        return;
    awaitingAnswer_ = false;
    if (reply == QuitReply::quit || ending_)
        emit quitApproved();
}

void QuitFlow::phaseChanged()
{
    // The answer to a quit the controller was asked to decide arrives through `answer`.
    if (awaitingAnswer_ || model_.phase() == CollectorModel::Phase::packaging)
        return;
    if (ending_ || (quitAfterPackaging_ && model_.phase() == CollectorModel::Phase::complete)) {
        emit quitApproved();
        return;
    }
    // A package that failed leaves the user with the collection and its message.
    if (std::exchange(quitAfterPackaging_, false))
        emit quitDeferredChanged();
}
