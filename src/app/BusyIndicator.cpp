// The spinner's ring and arc, turned a step every frame while it is shown.
#include "app/BusyIndicator.hpp"

#include "app/Look.hpp"

#include <QPainter>

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent)
{
    // A fixed size keeps the layout around the spinner from stretching it.
    setFixedSize(16, 16);
    setAccessibleName(QStringLiteral("In progress"));
    frames_.setInterval(80);
    connect(&frames_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make one turn in 960 ms: 330 + 30 wraps to 0.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(Look::separator(palette()), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Look::colour(Look::Tone::secondary, palette()), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock, so the negated start
    // turns the arc clockwise.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent*)
{
    frames_.start();
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    frames_.stop();
}
