// The window's colours, contrast, fonts, button styles and symbols, worked out from the desktop's palette.
#include "app/Look.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

namespace Look {

namespace {

// Derives colours and fonts from the application's palette and font, and keeps toned text readable
// by moving a colour until contrast() reaches minimumTextContrast. The results are fixed colours
// in a widget's palette or style sheet, which do not follow a later palette change. So setTone()
// and the make functions also record the chosen style under these two property names, and
// restyle() walks a widget tree and applies the recorded styles again. Fonts and symbols are not
// recorded, so restyle() leaves them alone.
constexpr const char* toneProperty = "lookTone";
constexpr const char* buttonProperty = "lookButton";
enum class ButtonStyle { prominent = 1, destructive = 2, link = 3 };

// Sizes relative to the body text, as the platform's named styles are.
double relativeSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title2:
        return 19.0 / 13.0;
    case TextStyle::title3:
        return 16.0 / 13.0;
    case TextStyle::headline:
    case TextStyle::body:
        return 1.0;
    case TextStyle::callout:
        return 12.0 / 13.0;
    case TextStyle::caption:
        return 11.0 / 13.0;
    }
    return 1.0;
}

// Turns an sRGB component from 0 to 1 into linear light, which the weighted sum in luminance()
// needs: 0.5 becomes about 0.21.
double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

QColor mix(const QColor& from, const QColor& to, double amount)
{
    const auto blend = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(static_cast<float>(blend(from.redF(), to.redF())),
        static_cast<float>(blend(from.greenF(), to.greenF())), static_cast<float>(blend(from.blueF(), to.blueF())));
}

// `colour` moved towards `towards` just far enough to read on `background`.
QColor readable(const QColor& colour, const QColor& background, const QColor& towards)
{
    // Tries 21 mixes in steps of 5 percent, beginning with the colour itself, so one that already
    // reads well comes back unchanged. If even the last mix falls short, `towards` is returned
    // anyway, so the result is not guaranteed to reach the minimum.
    for (int step = 0; step <= 20; ++step) {
        const QColor candidate = mix(colour, towards, step / 20.0);
        if (contrast(candidate, background) >= minimumTextContrast)
            return candidate;
    }
    return towards;
}

QColor background(const QPalette& palette)
{
    return palette.color(QPalette::Window);
}

QColor text(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

QString colourText(const QColor& colour)
{
    return colour.name(QColor::HexRgb);
}

void applyTone(QWidget& widget, Tone tone)
{
    // Starts from the application's palette, not the widget's own, which may already hold a tone
    // from an earlier call. Disabled colours are left as they are.
    const QPalette base = QApplication::palette(&widget);
    QPalette palette = widget.palette();
    for (const auto role : { QPalette::WindowText, QPalette::Text }) {
        palette.setColor(QPalette::Active, role, colour(tone, base));
        palette.setColor(QPalette::Inactive, role, colour(tone, base));
    }
    widget.setPalette(palette);
}

void applyProminent(QAbstractButton& button)
{
    const QPalette base = QApplication::palette(&button);
    // White text on the accent needs a darker fill than the accent itself to stay readable.
    const QColor fill = readable(accent(), Qt::white, Qt::black);
    // The border has the fill's colour and a constant width, so showing the focus only recolours
    // it and the button does not change size. The focus rule comes after hover and pressed, so its
    // border colour wins when they apply together.
    button.setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1;"
                                        " border-radius: 6px; padding: 4px 14px; font-weight: 600; }"
                                        "QPushButton:hover { background: %2; border-color: %2; }"
                                        "QPushButton:pressed { background: %3; border-color: %3; }"
                                        "QPushButton:focus { border-color: %4; }"
                                        "QPushButton:disabled { background: %5; color: %6; border-color: %5; }")
                             .arg(colourText(fill), colourText(fill.lighter(112)), colourText(fill.darker(120)),
                                 colourText(text(base)), colourText(base.color(QPalette::Button)),
                                 colourText(base.color(QPalette::Disabled, QPalette::ButtonText))));
}

void setButtonText(QAbstractButton& button, const QColor& colour)
{
    QPalette palette = button.palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, colour);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, colour);
    button.setPalette(palette);
}

void applyDestructive(QAbstractButton& button)
{
    const QPalette base = QApplication::palette(&button);
    // Measured against the button's own face rather than the window, since that is what lies
    // behind the text.
    setButtonText(
        button, readable(QColor(0xc4, 0x2b, 0x1c), base.color(QPalette::Button), base.color(QPalette::ButtonText)));
}

void applyLink(QAbstractButton& button)
{
    setButtonText(button, colour(Tone::accent, QApplication::palette(&button)));
}

} // namespace

// The luminance is about 0.22, so the contrast with white is 1.05 / 0.27, about 3.9.
// applyProminent() and colour() pass it through readable() before using it with text.
QColor accent()
{
    return QColor::fromRgbF(0.1f, 0.56f, 0.58f, 1.0f);
}

double contrast(const QColor& first, const QColor& second)
{
    // Sorting by luminance makes the order of the arguments irrelevant. Equal colours give 1;
    // black and white give 1.05 / 0.05 = 21.
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// Each tone begins with a colour of its own and moves towards the palette's text colour until it
// reads on the window background. Secondary begins 45 percent of the way from text to background:
// black on white gives a grey of 0.45 with a contrast of about 4.8, and a palette with less
// contrast is stepped back towards its text.
QColor colour(Tone tone, const QPalette& palette)
{
    switch (tone) {
    case Tone::secondary:
        // Dimmed as far as contrast allows, never further.
        return readable(mix(text(palette), background(palette), 0.45), background(palette), text(palette));
    case Tone::warning:
        return readable(QColor(0xd9, 0x6c, 0x00), background(palette), text(palette));
    case Tone::accent:
        return readable(accent(), background(palette), text(palette));
    }
    return text(palette);
}

QColor separator(const QPalette& palette)
{
    return mix(background(palette), text(palette), 0.25);
}

void setTone(QWidget& widget, Tone tone)
{
    widget.setProperty(toneProperty, static_cast<int>(tone));
    applyTone(widget, tone);
}

void setSecondary(QWidget& widget)
{
    setTone(widget, Tone::secondary);
}

void restyle(QWidget& root)
{
    // findChildren() goes through all levels below root but leaves out root itself, so it is added
    // in front.
    auto widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (auto* widget : widgets) {
        // A widget that was never given a tone returns an invalid value here and keeps its
        // palette.
        if (const auto tone = widget->property(toneProperty); tone.isValid())
            applyTone(*widget, static_cast<Tone>(tone.toInt()));
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const auto style = widget->property(buttonProperty);
        if (!button || !style.isValid())
            continue;
        switch (static_cast<ButtonStyle>(style.toInt())) {
        case ButtonStyle::prominent:
            applyProminent(*button);
            break;
        case ButtonStyle::destructive:
            applyDestructive(*button);
            break;
        case ButtonStyle::link:
            applyLink(*button);
            break;
        }
    }
}

QFont font(TextStyle style, bool semibold)
{
    QFont styled = QApplication::font();
    // A font whose size was set in pixels reports a point size of -1, so its pixel size is scaled
    // instead.
    if (styled.pointSizeF() > 0)
        styled.setPointSizeF(styled.pointSizeF() * relativeSize(style));
    else
        styled.setPixelSize(static_cast<int>(std::lround(styled.pixelSize() * relativeSize(style))));
    // A headline is as large as body text; its weight alone sets it apart.
    if (semibold || style == TextStyle::headline)
        styled.setWeight(QFont::DemiBold);
    return styled;
}

void setTextStyle(QLabel& label, TextStyle style, bool semibold)
{
    label.setFont(font(style, semibold));
}

void setMonospaced(QLabel& label)
{
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (label.font().pointSizeF() > 0)
        monospaced.setPointSizeF(label.font().pointSizeF());
    else
        monospaced.setPixelSize(label.font().pixelSize());
    label.setFont(monospaced);
}

void setWrapping(QLabel& label)
{
    label.setWordWrap(true);
    // A wrapped label can be given more height than its lines need; the lines stay at the top.
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QString buttonTitle(const QString& title)
{
    // A single "&" in a button's text marks the next character as its shortcut and is not shown.
    // Doubled, it is shown as one, so "Q&A" has to be passed as "Q&&A".
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void makeProminent(QAbstractButton& button)
{
    button.setProperty(buttonProperty, static_cast<int>(ButtonStyle::prominent));
    applyProminent(button);
}

void makeDestructive(QAbstractButton& button)
{
    button.setProperty(buttonProperty, static_cast<int>(ButtonStyle::destructive));
    applyDestructive(button);
}

void makeLink(QAbstractButton& button)
{
    button.setProperty(buttonProperty, static_cast<int>(ButtonStyle::link));
    applyLink(button);
}

QPixmap symbol(const QString& name, int size, const QColor& colour, const QWidget& widget)
{
    const qreal ratio = widget.devicePixelRatioF();
    // The size is in logical pixels. On a screen with a ratio of 2, a size of 20 gives a pixmap of
    // 40 by 40 that the painter still addresses as 20 by 20. It is filled with transparency first
    // because the colouring below depends on the alpha the artwork leaves.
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
    return QFontInfo(font(style)).pixelSize() + 4;
}

} // namespace Look
