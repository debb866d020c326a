// The screen the window shows once a package is written.
#pragma once

#include "app/AppDesktop.hpp"
#include "controller/CollectorModel.hpp"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QPushButton;

// The written package: where it is, how to share it, and what happened to saved prompts.
class CompleteScreen : public QWidget {
    Q_OBJECT

public:
    CompleteScreen(CollectorModel& model, AppDesktop& desktop, QWidget* parent = nullptr);

private:
    void refresh();
    void reviewContents(AppDesktop& desktop);

    CollectorModel& model_;
    ElidedLabel* packageName_;
    ElidedLabel* packageFolder_;
    QPushButton* reveal_;
    QPushButton* review_;
    QLabel* promptStatus_;
};
