// The small spinner the window shows beside work in progress.
#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning progress indicator; it animates only while shown.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer frames_;
    int angle_ = 0;
};
