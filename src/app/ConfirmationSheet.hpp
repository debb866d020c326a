#pragma once

#include "controller/CollectorModel.hpp"

#include <QDialog>

class QCheckBox;

// Asks before a collection begins, with the one saved-prompt choice. It opens and closes with
// the controller's `showConfirmation`; Return begins, Escape cancels.
class ConfirmationSheet : public QDialog {
    Q_OBJECT

public:
    ConfirmationSheet(CollectorModel& model, QWidget* window);

private:
    void follow();
    void dismissed();

    CollectorModel& model_;
    QCheckBox* collectPrompts_;
};
