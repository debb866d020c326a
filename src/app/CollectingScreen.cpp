// The collecting screen's layout and its refresh from the controller's phase, counters and prompt consent.
#include "app/CollectingScreen.hpp"

#include "app/ElapsedText.hpp"
#include "app/Look.hpp"
#include "app/SymbolText.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Draws the dot at the widget's own pixel density. At a ratio of 2 the pixmap is 18 by 18 pixels,
// and setting the ratio lets the painter below still work in 9 by 9 logical units.
QPixmap dot(const QColor& colour, const QWidget& widget)
{
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap pixmap(QSize(9, 9) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined; without this the corners around the circle could show
    // stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 9, 9));
    return pixmap;
}

// Builds one tile, with the value above its caption, and returns only the value label. The tile
// stays reachable as that label's parent, which showCounter relies on. Qt's parent chain owns all
// three widgets.
QLabel* addCounter(QHBoxLayout& row, const QString& name, const QString& label, QWidget* parent)
{
    // One widget per tile, so that assistive technology reads value and label as one phrase.
    auto* tileWidget = new QWidget(parent);
    tileWidget->setObjectName(name + QStringLiteral("Tile"));
    auto* tile = new QVBoxLayout(tileWidget);
    tile->setContentsMargins(0, 0, 0, 0);
    tile->setSpacing(3);
    auto* value = new QLabel(QStringLiteral("0"), tileWidget);
    value->setObjectName(name);
    Look::setTextStyle(*value, Look::TextStyle::title2);
    auto* caption = new QLabel(label, tileWidget);
    Look::setTextStyle(*caption, Look::TextStyle::caption);
    Look::setSecondary(*caption);
    tile->addWidget(value);
    tile->addWidget(caption);
    row.addWidget(tileWidget);
    return value;
}

// Writes the count and the spoken phrase together, so the two can't differ. `value` must come from
// addCounter: the phrase also goes on its parent, the tile, and a label without a parent would be
// a null dereference here.
void showCounter(QLabel& value, std::int64_t count, const char* one, const char* many)
{
    value.setText(QString::number(count));
    // Only exactly 1 takes the singular: 1 gives "1 sample", while 0 gives "0 samples".
    const auto phrase = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    value.parentWidget()->setAccessibleName(phrase);
    value.setAccessibleName(phrase);
}

} // namespace

// Keeps a reference to the model, which must therefore outlive this screen. The buttons call the
// model, the model's signals call refresh, and refresh reads everything back from the model, so no
// click changes the display directly.
CollectingScreen::CollectingScreen(CollectorModel& model, std::function<OBXTime()> clock, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , clock_(std::move(clock))
    , dot_(new QLabel(this))
    , title_(new QLabel(this))
    , elapsed_(new QLabel(this))
    , promptLine_(new SymbolText(Look::TextStyle::callout, false, this))
    , promptNote_(new QLabel(QStringLiteral("Only available saved records are included. This utility does not turn "
                                            "on Corvantide recording. Collection permission resets when this "
                                            "session ends."),
          this))
    , markStall_(new QPushButton(QStringLiteral("Mark Stall"), this))
    , addLog_(new QPushButton(QStringLiteral("Add Server Log…"), this))
    , discard_(new QPushButton(QStringLiteral("Discard"), this))
{
    setObjectName(QStringLiteral("collectingScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    dot_->setObjectName(QStringLiteral("statusDot"));
    dot_->setFixedSize(9, 9);
    title_->setObjectName(QStringLiteral("statusTitle"));
    Look::setTextStyle(*title_, Look::TextStyle::title3, true);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    Look::setTextStyle(*elapsed_, Look::TextStyle::callout);
    status->addWidget(dot_);
    status->addWidget(title_);
    status->addStretch(1);
    status->addWidget(elapsed_);
    column->addLayout(status);

    auto* advice = new QLabel(QStringLiteral("Use Corvantide and Xcode as usual. If the agent stalls, click Mark "
                                             "Stall to capture what it was waiting for."),
        this);
    Look::setSecondary(*advice);
    Look::setWrapping(*advice);
    column->addWidget(advice);

    auto* counters = new QHBoxLayout;
    counters->setContentsMargins(0, 4, 0, 4);
    counters->setSpacing(28);
    counters->addStretch(1);
    samples_ = addCounter(*counters, QStringLiteral("samples"), QStringLiteral("Samples"), this);
    sources_ = addCounter(*counters, QStringLiteral("logSources"), QStringLiteral("Log sources"), this);
    stops_ = addCounter(*counters, QStringLiteral("markedStops"), QStringLiteral("Marked stops"), this);
    counters->addStretch(1);
    column->addLayout(counters);

    promptLine_->setObjectName(QStringLiteral("promptLine"));
    column->addWidget(promptLine_);
    promptNote_->setObjectName(QStringLiteral("promptNote"));
    Look::setTextStyle(*promptNote_, Look::TextStyle::caption);
    Look::setSecondary(*promptNote_);
    Look::setWrapping(*promptNote_);
    column->addWidget(promptNote_);

    auto* controls = new QHBoxLayout;
    controls->addWidget(markStall_);
    controls->addWidget(addLog_);
    controls->addStretch(1);
    Look::makeDestructive(*discard_);
    controls->addWidget(discard_);
    column->addLayout(controls);

    auto* schedule
        = new QLabel(QStringLiteral("Samples every 30 seconds. Automatically packages after 12 hours."), this);
    Look::setTextStyle(*schedule, Look::TextStyle::caption);
    Look::setSecondary(*schedule);
    column->addWidget(schedule);
    column->addStretch(1);

    connect(markStall_, &QPushButton::clicked, &model_, &CollectorModel::markStop);
    connect(addLog_, &QPushButton::clicked, &model_, &CollectorModel::addLog);
    // The lambda is there to pass the argument. With the model as context object the connection
    // ends with the model, and it also ends with the button, so `this` is valid whenever it runs.
    connect(discard_, &QPushButton::clicked, &model_, [this] { model_.discard(QuitAfter::no); });

    // Only the interval is set here; refresh decides when the timer starts and stops.
    ticks_.setInterval(1000);
    connect(&ticks_, &QTimer::timeout, this, &CollectingScreen::refreshElapsed);
    // The braced list needs one common type, so a signal with a different signature can't be added
    // to it and needs its own connect.
    for (auto changed : { &CollectorModel::phaseChanged, &CollectorModel::progressChanged,
             &CollectorModel::markedStopsChanged, &CollectorModel::activePromptConsentChanged,
             &CollectorModel::startedAtChanged, &CollectorModel::samplingChanged })
        connect(&model_, changed, this, &CollectingScreen::refresh);
    // Signals report later changes only; this call fills the labels for the state the model is in
    // already.
    refresh();
}

// Reads the whole state anew whichever signal arrived, so the order of the signals doesn't matter
// and calling it twice is harmless.
void CollectingScreen::refresh()
{
    const bool packaging = model_.phase() == CollectorModel::Phase::packaging;
    // A failed sample ends sampling; the screen must not go on saying that it collects.
    const bool stopped = model_.phase() == CollectorModel::Phase::collecting && !model_.sampling();
    const auto warning = Look::colour(Look::Tone::warning, palette());
    dot_->setPixmap(dot(packaging || stopped ? warning : Look::accent(), *dot_));
    dot_->setProperty("packaging", packaging);
    // `stopped` needs the collecting phase, so packaging with sampling off still reads as
    // packaging.
    if (packaging)
        title_->setText(QStringLiteral("Packaging diagnostics…"));
    else if (stopped)
        title_->setText(QStringLiteral("Sampling stopped"));
    else
        title_->setText(QStringLiteral("Collection in progress"));

    const auto& progress = model_.progress();
    // Without progress the first two counters show 0. Marked stops come from the model itself and
    // don't depend on it.
    showCounter(*samples_, progress ? progress->samples : 0, "sample", "samples");
    showCounter(*sources_, progress ? progress->sources : 0, "log source", "log sources");
    showCounter(*stops_, model_.markedStops(), "marked stop", "marked stops");

    const bool consent = model_.activePromptConsent();
    promptLine_->setSymbol(consent ? QStringLiteral("eye") : QStringLiteral("eye.slash"), Look::accent());
    promptLine_->setText(consent ? QStringLiteral("Saved prompt/output collection is on for this session.")
                                 : QStringLiteral("Saved prompts and outputs are excluded."));
    promptNote_->setVisible(consent);

    // Only packaging disables the controls. After sampling has stopped they stay enabled, so a log
    // can still be added or the collection discarded.
    for (auto* control : { markStall_, addLog_, discard_ })
        control->setEnabled(!packaging);

    // The timer stops with sampling, and shows how long the collection ran until then.
    const bool running = model_.startedAt().has_value()
        && (packaging || (!stopped && model_.phase() == CollectorModel::Phase::collecting));
    // Visibility follows the start time and not `running`, which leaves the last elapsed text on
    // show once sampling has stopped.
    elapsed_->setVisible(model_.startedAt().has_value());
    // Starting an active QTimer begins its interval again. Without the isActive test, refreshes
    // arriving more than once a second would keep putting off the tick.
    if (running && !ticks_.isActive())
        ticks_.start();
    else if (!running)
        ticks_.stop();
    // Shows the time at once instead of up to a second later. When not running the text is left
    // alone, which is what freezes it.
    if (running)
        refreshElapsed();
}

void CollectingScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The status dot is drawn in a colour worked out from the palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refresh();
}

// Works out the time from the clock and the start on each tick rather than counting ticks, so a
// late or missed tick causes no drift. Without a start time the old text stays.
void CollectingScreen::refreshElapsed()
{
    if (const auto& startedAt = model_.startedAt())
        elapsed_->setText(elapsedText(clock_() - *startedAt));
}
