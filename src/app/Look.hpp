// The window's colours, text styles, button styles and symbols.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QLabel;
class QPalette;
class QPixmap;
class QWidget;

// The window's look. Every colour but the accent comes from the desktop's palette, so that text
// keeps at least 4.5:1 contrast in light and dark themes; the text styles follow the desktop's
// font size.
namespace Look {

// The least contrast ratio of text against its background (WCAG AA for body text).
inline constexpr double minimumTextContrast = 4.5;

// The fixed accent, for symbols, the icon tile and the status dot.
QColor accent();
// The WCAG contrast ratio of two opaque colours, from 1 to 21.
double contrast(const QColor& first, const QColor& second);

// How a text or a symbol is coloured, worked out from the palette whenever it changes.
enum class Tone {
    // The dimmed foreground of explanatory text.
    secondary,
    // Warnings and the packaging status dot.
    warning,
    // Text in the accent colour, darkened or lightened until it reads on the background.
    accent,
};
QColor colour(Tone tone, const QPalette& palette);
// Hairlines, such as the dividers and the spinner's track.
QColor separator(const QPalette& palette);

// Colours `widget`'s text in `tone`, now and after every palette change (see `restyle`).
void setTone(QWidget& widget, Tone tone);
void setSecondary(QWidget& widget);
// Works the tones and button styles of `root` and everything in it out again from the palette.
void restyle(QWidget& root);

enum class TextStyle { title2, title3, headline, body, callout, caption };

// The style's font, sized from the desktop's font; semibold where the style or `semibold` asks.
QFont font(TextStyle style, bool semibold = false);
void setTextStyle(QLabel& label, TextStyle style, bool semibold = false);
void setMonospaced(QLabel& label);
// Wraps to the width it is given and grows in height, never widening its container.
void setWrapping(QLabel& label);

// A button's text shown as written: a lone "&" would mark a keyboard mnemonic instead.
QString buttonTitle(const QString& title);
// Filled with the accent, with a focus ring in the palette's text colour.
void makeProminent(QAbstractButton& button);
void makeDestructive(QAbstractButton& button);
// A flat button whose text is in the accent, readable on the window's background.
void makeLink(QAbstractButton& button);

// A symbol from the resource, drawn in one colour at `size` pixels for `widget`'s screen.
QPixmap symbol(const QString& name, int size, const QColor& colour, const QWidget& widget);
// The pixel size of a symbol set in a text style.
int symbolSize(TextStyle style);

} // namespace Look
