// The screen the window shows while a collection is open or being packaged.
#pragma once

#include "controller/CollectorModel.hpp"

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class SymbolText;

// The open collection, also while it is being packaged: status, running time, counters, the
// prompt-collection line and the collection controls.
class CollectingScreen : public QWidget {
    Q_OBJECT

public:
    CollectingScreen(CollectorModel& model, std::function<OBXTime()> clock, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshElapsed();

    CollectorModel& model_;
    std::function<OBXTime()> clock_;
    QTimer ticks_;
    QLabel* dot_;
    QLabel* title_;
    QLabel* elapsed_;
    QLabel* samples_;
    QLabel* sources_;
    QLabel* stops_;
    SymbolText* promptLine_;
    QLabel* promptNote_;
    QPushButton* markStall_;
    QPushButton* addLog_;
    QPushButton* discard_;
};
