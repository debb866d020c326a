// The sheet that confirms a collection before it begins.
#pragma once

#include "controller/CollectorModel.hpp"

#include <QDialog>

class QCheckBox;
class QPushButton;

// Asks before a collection begins, with the one saved-prompt choice. It opens and closes with
// the controller's `showConfirmation`; Escape cancels. Return presses the button that shows the
// focus, and "Begin" holds the focus when the sheet opens. Return on the checkbox does nothing:
// no key on a control that shows focus begins a collection or turns prompt collection on.
class ConfirmationSheet : public QDialog {
    Q_OBJECT

public:
    ConfirmationSheet(CollectorModel& model, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void dismissed();
    void centreOverWindow();

    CollectorModel& model_;
    QCheckBox* collectPrompts_ = nullptr;
    QPushButton* begin_ = nullptr;
};
