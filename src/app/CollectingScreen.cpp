#include "app/CollectingScreen.hpp"

#include "app/ElapsedText.hpp"
#include "app/Look.hpp"
#include "app/SymbolText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPixmap dot(const QColor& colour, const QWidget& widget)
{
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap pixmap(QSize(9, 9) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 9, 9));
    return pixmap;
}

QLabel* addCounter(QHBoxLayout& row, const QString& name, const QString& label, QWidget* parent)
{
    auto* tile = new QVBoxLayout;
    tile->setSpacing(3);
    auto* value = new QLabel(QStringLiteral("0"), parent);
    value->setObjectName(name);
    Look::setTextStyle(*value, Look::TextStyle::title2);
    auto* caption = new QLabel(label, parent);
    Look::setTextStyle(*caption, Look::TextStyle::caption);
    Look::setSecondary(*caption);
    tile->addWidget(value);
    tile->addWidget(caption);
    row.addLayout(tile);
    return value;
}

QString counterText(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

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
    connect(discard_, &QPushButton::clicked, &model_, [this] { model_.discard(QuitAfter::no); });

    ticks_.setInterval(1000);
    connect(&ticks_, &QTimer::timeout, this, &CollectingScreen::refreshElapsed);
    for (auto changed :
        { &CollectorModel::phaseChanged, &CollectorModel::progressChanged, &CollectorModel::markedStopsChanged,
            &CollectorModel::activePromptConsentChanged, &CollectorModel::startedAtChanged })
        connect(&model_, changed, this, &CollectingScreen::refresh);
    refresh();
}

void CollectingScreen::refresh()
{
    const bool packaging = model_.phase() == CollectorModel::Phase::packaging;
    dot_->setPixmap(dot(packaging ? Look::warning() : Look::accent(), *dot_));
    dot_->setProperty("packaging", packaging);
    title_->setText(packaging ? QStringLiteral("Packaging diagnostics…") : QStringLiteral("Collection in progress"));

    const auto& progress = model_.progress();
    samples_->setText(counterText(progress ? progress->samples : 0));
    sources_->setText(counterText(progress ? progress->sources : 0));
    stops_->setText(counterText(model_.markedStops()));

    const bool consent = model_.activePromptConsent();
    promptLine_->setSymbol(consent ? QStringLiteral("eye") : QStringLiteral("eye.slash"), Look::accent());
    promptLine_->setText(consent ? QStringLiteral("Saved prompt/output collection is on for this session.")
                                 : QStringLiteral("Saved prompts and outputs are excluded."));
    promptNote_->setVisible(consent);

    for (auto* control : { markStall_, addLog_, discard_ })
        control->setEnabled(!packaging);

    const bool running = model_.startedAt().has_value() && model_.phase() != CollectorModel::Phase::ready
        && model_.phase() != CollectorModel::Phase::complete;
    elapsed_->setVisible(model_.startedAt().has_value());
    if (running && !ticks_.isActive())
        ticks_.start();
    else if (!running)
        ticks_.stop();
    refreshElapsed();
}

void CollectingScreen::refreshElapsed()
{
    if (const auto& startedAt = model_.startedAt())
        elapsed_->setText(elapsedText(clock_() - *startedAt));
}
