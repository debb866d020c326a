// A one-line label that cuts a long text in the middle instead of widening the window.
#pragma once

#include <QLabel>

// One line that never widens its container: a text too long for the room it is given is cut in
// the middle, and the whole text is in the tooltip and the accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
};
