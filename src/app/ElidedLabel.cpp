// The elided label's sizes and its middle cut, worked out again on every resize or font change.
#include "app/ElidedLabel.hpp"

#include <QEvent>
#include <QFontMetrics>

// Keeps the whole text in fullText_ and hands QLabel only the cut version. The size hints measure
// fullText_, because a hint taken from the cut text would never ask for the room to show the rest
// again.
ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text)
{
    fullText_ = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Eight average characters, or the whole text where that is narrower, so a layout can shrink a
    // long text but reserves nothing extra for a short one.
    return { std::min(metrics.horizontalAdvance(fullText_), metrics.averageCharWidth() * 8), metrics.height() };
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(fullText_) + 1, metrics.height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    setText(QFontMetrics(font()).elidedText(fullText_, Qt::ElideMiddle, std::max(width(), 1)));
}
