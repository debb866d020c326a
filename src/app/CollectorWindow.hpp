#pragma once

#include "app/AppDesktop.hpp"
#include "controller/CollectorModel.hpp"

#include <QMainWindow>

#include <functional>

class BusyIndicator;
class ConfirmationSheet;
class InstalledCopiesView;
class QPushButton;
class SymbolText;

// The application's one window: header, installed copies, the current phase's screen, the error
// line and the footer, redrawn from the controller's fields whenever one of them changes. It asks
// the application to quit instead of closing.
class CollectorWindow : public QMainWindow {
    Q_OBJECT

public:
    // `clock` runs the collection timer; it is the controller's wall clock.
    CollectorWindow(CollectorModel& model, AppDesktop& desktop, std::function<OBXTime()> clock = OBXTimeText::now,
        QWidget* parent = nullptr);

signals:
    // The window's close button or File > Quit.
    void quitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    void refreshPhase();
    void refreshError();
    void refreshInstallations();

    CollectorModel& model_;
    AppDesktop& desktop_;
    InstalledCopiesView* installedCopies_ = nullptr;
    QWidget* readyScreen_ = nullptr;
    QWidget* collectingScreen_ = nullptr;
    QWidget* completeScreen_ = nullptr;
    SymbolText* errorLine_ = nullptr;
    QPushButton* action_ = nullptr;
    BusyIndicator* actionBusy_ = nullptr;
    ConfirmationSheet* sheet_ = nullptr;
};
