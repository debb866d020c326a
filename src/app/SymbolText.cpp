// Lays out a symbol beside its text and sets both.
#include "app/SymbolText.hpp"

#include <QHBoxLayout>
#include <QLabel>

// Keeps a symbol label and a text label in one row, with a single text style setting both the font
// and the symbol's size. The symbol stays level with the top of text that wraps.
SymbolText::SymbolText(Look::TextStyle style, bool semibold, QWidget* parent)
    : QWidget(parent)
    , style_(style)
    , symbol_(new QLabel(this))
    , text_(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // The square is reserved before any symbol is set, so the text does not shift when one
    // arrives.
    symbol_->setFixedSize(Look::symbolSize(style), Look::symbolSize(style));
    Look::setTextStyle(*text_, style, semibold);
    Look::setWrapping(*text_);
}

void SymbolText::setSymbol(const QString& name, const QColor& colour)
{
    setProperty("symbol", name);
    symbol_->setPixmap(Look::symbol(name, Look::symbolSize(style_), colour, *this));
}

void SymbolText::setText(const QString& text)
{
    text_->setText(text);
}

QString SymbolText::text() const
{
    return text_->text();
}
