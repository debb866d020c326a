// The one window of obx-collector.
#pragma once

#include "app/AppDesktop.hpp"
#include "controller/CollectorModel.hpp"

#include <QMainWindow>

#include <functional>

class BusyIndicator;
class ConfirmationSheet;
class InstalledCopiesView;
class QAction;
class QLabel;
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

    // The preferred size of the window's content; a smaller screen gets a smaller window that scrolls.
    static constexpr QSize preferredContentSize { 680, 680 };

    // Shows, while a package is written, that a quit waits for it.
    void setQuitDeferred(bool deferred);

signals:
    // The window's close button or File > Quit.
    void quitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    void refreshPhase();
    void refreshError();
    void refreshInstallations();
    // Colours that are not held by a palette role: symbols and the link.
    void applyPalette();
    // As large as preferred, but never larger than the screen's available area.
    void fitToScreen();
    // A window manager places and frames the window after it is shown; the frame is moved back
    // inside the available area when that placement left part of it outside.
    void keepFrameOnScreen();
    // Tab visits the controls in the order they are read: top to bottom, then leading to trailing.
    void scheduleReadingOrder();
    void applyReadingOrder();

    CollectorModel& model_;
    AppDesktop& desktop_;
    InstalledCopiesView* installedCopies_ = nullptr;
    QWidget* readyScreen_ = nullptr;
    QWidget* collectingScreen_ = nullptr;
    QWidget* completeScreen_ = nullptr;
    SymbolText* errorLine_ = nullptr;
    QPushButton* action_ = nullptr;
    BusyIndicator* actionBusy_ = nullptr;
    QLabel* quitNotice_ = nullptr;
    QAction* quit_ = nullptr;
    bool readingOrderPending_ = false;
    bool fitted_ = false;
    ConfirmationSheet* sheet_ = nullptr;
};
