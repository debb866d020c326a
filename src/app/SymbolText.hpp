// A line of text led by a symbol.
#pragma once

#include "app/Look.hpp"

#include <QWidget>

class QLabel;

// A symbol followed by its text, the way the window sets feature lines, notes and titles.
// The symbol's name is kept in the "symbol" property, for accessibility tools and tests.
class SymbolText : public QWidget {
    Q_OBJECT

public:
    SymbolText(Look::TextStyle style, bool semibold = false, QWidget* parent = nullptr);

    void setSymbol(const QString& name, const QColor& colour);
    void setText(const QString& text);
    QString text() const;
    QLabel& textLabel() { return *text_; }

private:
    Look::TextStyle style_;
    QLabel* symbol_;
    QLabel* text_;
};
