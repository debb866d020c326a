// The ready screen's title, summary and feature lines.
#include "app/ReadyScreen.hpp"

#include "app/Look.hpp"
#include "app/SymbolText.hpp"

#include <QLabel>
#include <QVBoxLayout>

// Builds a static column of title, summary and three symbol-led lines, and returns it for the
// caller to place. Nothing is kept for later updates: the widgets belong to the returned screen,
// which belongs to `parent`, so deleting either one frees them.
QWidget* makeReadyScreen(QWidget* parent)
{
    auto* screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("readyScreen"));
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Ready to collect"), screen);
    Look::setTextStyle(*title, Look::TextStyle::title3, true);
    column->addWidget(title);

    auto* summary = new QLabel(QStringLiteral("Gather local diagnostic information for a Corvantide support request. "
                                              "Begin a collection, reproduce the issue in Xcode, then finish to "
                                              "create a diagnostic package."),
        screen);
    Look::setSecondary(*summary);
    Look::setWrapping(*summary);
    column->addWidget(summary);

    auto* features = new QVBoxLayout;
    // The column's spacing of 14 is added to this top margin of 5, so the first feature line sits
    // 19 pixels below the summary.
    features->setContentsMargins(0, 5, 0, 0);
    features->setSpacing(11);
    const std::pair<const char*, const char*> entries[] = {
        { "desktopcomputer", "App versions, system details, and clock settings" },
        { "waveform.path.ecg", "Proxy and agent activity, usage, and log summaries" },
        { "eye.slash", "Saved prompts and outputs excluded by default" },
    };
    // Each line is a child of the screen, because a layout places widgets but does not own them.
    for (const auto& [symbolName, text] : entries) {
        auto* line = new SymbolText(Look::TextStyle::callout, false, screen);
        line->setSymbol(QString::fromLatin1(symbolName), Look::accent());
        line->setText(QString::fromUtf8(text));
        features->addWidget(line);
    }
    column->addLayout(features);
    // Takes up the leftover height, so that the lines stay together at the top of a tall window.
    column->addStretch(1);
    return screen;
}
