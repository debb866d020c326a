#include "app/Look.hpp"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace Look {

namespace {

int pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title2:
        return 19;
    case TextStyle::title3:
        return 16;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
        return 11;
    }
    return 13;
}

QString colourText(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

} // namespace

QColor accent()
{
    return QColor::fromRgbF(0.1f, 0.56f, 0.58f, 1.0f);
}

QColor warning()
{
    return QColor(0xd9, 0x6c, 0x00);
}

QColor secondary()
{
    return QColor(0x00, 0x00, 0x00, 0x8c);
}

void setTextStyle(QLabel& label, TextStyle style, bool semibold)
{
    QFont font = label.font();
    font.setPixelSize(pixelSize(style));
    if (semibold || style == TextStyle::headline)
        font.setWeight(QFont::DemiBold);
    label.setFont(font);
}

void setMonospaced(QLabel& label)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(label.font().pixelSize());
    label.setFont(font);
}

void setForeground(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

void setSecondary(QWidget& widget)
{
    setForeground(widget, secondary());
}

void setWrapping(QLabel& label)
{
    label.setWordWrap(true);
    // A wrapped label can be given more height than its lines need; the lines stay at the top.
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QString buttonTitle(const QString& title)
{
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void makeProminent(QAbstractButton& button)
{
    const QColor base = accent();
    button.setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                        " padding: 6px 16px; font-weight: 600; }"
                                        "QPushButton:hover { background: %2; }"
                                        "QPushButton:pressed { background: %3; }"
                                        "QPushButton:disabled { background: %4; }")
                             .arg(colourText(base), colourText(base.lighter(112)), colourText(base.darker(120)),
                                 colourText(QColor(0xb8, 0xc4, 0xc5))));
}

void makeDestructive(QAbstractButton& button)
{
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, QColor(0xc4, 0x2b, 0x1c));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xc4, 0x2b, 0x1c, 0x66));
    button.setPalette(palette);
}

QPixmap symbol(const QString& name, int size, const QColor& colour, const QWidget& widget)
{
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/symbols/%1.svg").arg(name));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // The artwork is drawn in black; its shape keeps the colour asked for.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), colour);
    return pixmap;
}

int symbolSize(TextStyle style)
{
    return pixelSize(style) + 4;
}

} // namespace Look
