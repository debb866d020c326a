// The confirmation sheet's text, prompt checkbox and buttons, and its Return and Escape keys.
#include "app/ConfirmationSheet.hpp"

#include "app/Look.hpp"
#include "app/SymbolText.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Builds the sheet once and leaves it hidden; the model's showConfirmation then opens and closes
// it through follow(). The checkbox and the model's collectPrompts are kept equal in both
// directions. Begin calls the model without closing the sheet itself: follow() accepts the dialog
// when showConfirmation turns false, and accepting leaves the prompt choice alone. Cancelling
// takes the other path, from QDialog::rejected to dismissed(), which clears both showConfirmation
// and the prompt choice.
ConfirmationSheet::ConfirmationSheet(CollectorModel& model, QWidget* window)
    : QDialog(window)
    , model_(model)
{
    setObjectName(QStringLiteral("confirmationSheet"));
    setWindowTitle(QStringLiteral("Begin a collection"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);

    auto* title = new SymbolText(Look::TextStyle::headline, false, this);
    title->setSymbol(QStringLiteral("doc.text.magnifyingglass"), Look::accent());
    title->setText(QStringLiteral("The Corvantide Obrexa Utility is about to begin."));
    column->addWidget(title);

    const auto explanation = QStringLiteral("This OBX utility allows a user to collect and automatically package "
                                            "important diagnostic information to help with troubleshooting and "
                                            "certain kinds of error reporting. By default, your saved prompts are "
                                            "not collected.");
    auto* about = new QLabel(explanation, this);
    Look::setWrapping(*about);
    column->addWidget(about);
    // Read out before the checkbox, which is created after them for the same reason.
    setAccessibleName(title->text());
    setAccessibleDescription(explanation);

    auto* choice = new QVBoxLayout;
    choice->setSpacing(7);
    collectPrompts_ = new QCheckBox(QStringLiteral("Collect prompts"), this);
    collectPrompts_->installEventFilter(this);
    choice->addWidget(collectPrompts_);
    auto* caution = new QLabel(QStringLiteral("Applies per-session and turns back off on its own. Allows for "
                                              "inspection of prompt headers and outputs, which can yield better "
                                              "results, but may include sensitive data."),
        this);
    Look::setTextStyle(*caution, Look::TextStyle::caption);
    Look::setSecondary(*caution);
    Look::setWrapping(*caution);
    caution->setContentsMargins(22, 0, 0, 0);
    choice->addWidget(caution);
    column->addLayout(choice);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->addStretch(1);
    // Both take Return while they show the focus, as buttons in a Linux dialog do.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(true);
    begin_ = new QPushButton(QStringLiteral("Begin"), this);
    begin_->setObjectName(QStringLiteral("sheetBegin"));
    begin_->setAutoDefault(true);
    begin_->setDefault(true);
    Look::makeProminent(*begin_);
    buttons->addWidget(cancel);
    buttons->addWidget(begin_);
    column->addLayout(buttons);

    connect(collectPrompts_, &QCheckBox::toggled, &model_, &CollectorModel::setCollectPrompts);
    connect(&model_, &CollectorModel::collectPromptsChanged, this, [this] {
        // Only copies the model's value into the box: without the blocker, setChecked() would emit
        // toggled and send the value back to the model.
        const QSignalBlocker quiet(collectPrompts_);
        collectPrompts_->setChecked(model_.collectPrompts());
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(begin_, &QPushButton::clicked, &model_, &CollectorModel::begin);
    // Escape, Cancel and the window's close button all end here.
    connect(this, &QDialog::rejected, this, &ConfirmationSheet::dismissed);
    connect(&model_, &CollectorModel::showConfirmationChanged, this, &ConfirmationSheet::follow);
}

void ConfirmationSheet::follow()
{
    // Both tests also look at isVisible(), so a repeated signal neither reopens an open sheet nor
    // accepts a closed one. After a cancel the dialog is already hidden when dismissed() changes
    // the model, so no accept() follows the reject.
    if (model_.showConfirmation() && !isVisible()) {
        collectPrompts_->setChecked(model_.collectPrompts());
        // As tall as its wrapped lines need at its fixed width, and centred once that is known.
        if (const int height = heightForWidth(width()); height > 0)
            setFixedHeight(height);
        centreOverWindow();
        open();
        begin_->setFocus(Qt::OtherFocusReason);
    } else if (!model_.showConfirmation() && isVisible()) {
        accept();
    }
}

void ConfirmationSheet::centreOverWindow()
{
    auto* window = parentWidget();
    if (!window)
        return;
    // The sheet is a window of its own, so move() needs screen coordinates. For a parent area of
    // 800 by 600 at (100, 100), the centre is (399, 299) inside it and (499, 399) on screen; a
    // sheet of 520 by 400 then goes to (239, 199).
    const QPoint centre = window->mapToGlobal(window->rect().center());
    move(centre - QPoint(width() / 2, height() / 2));
}

bool ConfirmationSheet::eventFilter(QObject* watched, QEvent* event)
{
    // A checkbox leaves Return unhandled, so the key would go on to the dialog, which clicks its
    // default button. Returning true stops it here. Other keys pass through, so Space still ticks
    // the box.
    if (watched == collectPrompts_ && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ConfirmationSheet::dismissed()
{
    if (model_.showConfirmation())
        model_.setShowConfirmation(false);
    // Runs on every cancel, even if showConfirmation was already false, so that a ticked box does
    // not carry over to the next time the sheet opens.
    model_.setCollectPrompts(false);
}
