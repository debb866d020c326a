#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QLabel;
class QPixmap;
class QWidget;

// The window's fixed look: the accent colour, the named text styles and the button styles.
namespace Look {

QColor accent();
// Warnings and the packaging status dot.
QColor warning();
// The dimmed foreground of explanatory text.
QColor secondary();

enum class TextStyle { title2, title3, headline, body, callout, caption };

// Gives `label` the style's font; semibold where the style or `semibold` asks for it.
void setTextStyle(QLabel& label, TextStyle style, bool semibold = false);
void setMonospaced(QLabel& label);
void setForeground(QWidget& widget, const QColor& colour);
void setSecondary(QWidget& widget);
// Wraps to the width it is given and grows in height, never widening its container.
void setWrapping(QLabel& label);

// A button's text shown as written: a lone "&" would mark a keyboard mnemonic instead.
QString buttonTitle(const QString& title);
void makeProminent(QAbstractButton& button);
void makeDestructive(QAbstractButton& button);

// A symbol from the resource, drawn in one colour at `size` pixels for `widget`'s screen.
QPixmap symbol(const QString& name, int size, const QColor& colour, const QWidget& widget);
// The pixel size of a symbol set in a text style.
int symbolSize(TextStyle style);

} // namespace Look
