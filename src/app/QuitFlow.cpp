#include "app/QuitFlow.hpp"

#include "app/Look.hpp"

#include <QMessageBox>
#include <QPushButton>

QuitFlow::QuitFlow(CollectorModel& model, QWidget* window, QObject* parent)
    : QObject(parent)
    , model_(model)
    , window_(window)
{ }

void QuitFlow::request()
{
    // A second request while the alert is open or the controller is deciding changes nothing.
    if (asking_ || awaitingAnswer_ || settledByPhase())
        return;
    asking_ = true;
    const Choice choice = ask();
    asking_ = false;
    decide(choice);
}

bool QuitFlow::settledByPhase()
{
    switch (model_.phase()) {
    case CollectorModel::Phase::packaging:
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

QuitFlow::Choice QuitFlow::ask()
{
    QMessageBox alert(window_);
    alert.setObjectName(QStringLiteral("quitAlert"));
    alert.setWindowModality(Qt::WindowModal);
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QStringLiteral("Quit Corvantide Obrexa Collector"));
    alert.setText(QStringLiteral("Finish your diagnostic collection?"));
    alert.setInformativeText(QStringLiteral("Package the collected information in Downloads before quitting, or "
                                            "discard this collection. Prompt collection turns off when the session "
                                            "ends."));
    // One role for all three keeps them in this order on every desktop.
    auto* package = alert.addButton(Look::buttonTitle(QStringLiteral("Package & Quit")), QMessageBox::ActionRole);
    auto* keep = alert.addButton(QStringLiteral("Keep Collecting"), QMessageBox::ActionRole);
    auto* discard = alert.addButton(Look::buttonTitle(QStringLiteral("Discard & Quit")), QMessageBox::ActionRole);
    alert.setDefaultButton(package);
    alert.setEscapeButton(keep);
    alert.exec();
    if (alert.clickedButton() == package)
        return Choice::packageAndQuit;
    if (alert.clickedButton() == discard)
        return Choice::discardAndQuit;
    return Choice::keepCollecting;
}

void QuitFlow::decide(Choice choice)
{
    // The alert ran its own event loop: the collection may have moved on while it was open.
    if (choice == Choice::keepCollecting || settledByPhase())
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
    if (reply == QuitReply::quit)
        emit quitApproved();
}
