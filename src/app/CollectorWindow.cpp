#include "app/CollectorWindow.hpp"

#include "app/BusyIndicator.hpp"
#include "app/CollectingScreen.hpp"
#include "app/CompleteScreen.hpp"
#include "app/ConfirmationSheet.hpp"
#include "app/InstalledCopiesView.hpp"
#include "app/Look.hpp"
#include "app/ReadyScreen.hpp"
#include "app/SymbolText.hpp"
#include "core/collection/session/OBXRelease.hpp"
#include "core/collection/session/OBXSettings.hpp"
#include "core/platform/DesktopWords.hpp"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int contentSize = 680;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    Look::setForeground(*line, QColor(0, 0, 0, 0x26));
    return line;
}

QPixmap iconTile(const QWidget& widget)
{
    const qreal ratio = widget.devicePixelRatioF();
    QPixmap tile(QSize(68, 68) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = Look::accent();
    background.setAlphaF(0.1f);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, 68, 68), 18, 18);
    painter.fillPath(rounded, background);
    painter.drawPixmap(16, 16, Look::symbol(QStringLiteral("doc.text.magnifyingglass"), 36, Look::accent(), widget));
    return tile;
}

} // namespace

CollectorWindow::CollectorWindow(
    CollectorModel& model, AppDesktop& desktop, std::function<OBXTime()> clock, QWidget* parent)
    : QMainWindow(parent)
    , model_(model)
    , desktop_(desktop)
{
    setObjectName(QStringLiteral("collectorWindow"));
    setWindowTitle(QStringLiteral("Corvantide Obrexa Collector"));

    // One window for the run: the File menu holds no command that would open another.
    auto* quit = menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &CollectorWindow::quitRequested);

    auto* content = new QWidget(this);
    content->setFixedSize(contentSize, contentSize);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(makeHeader());
    column->addWidget(divider(content));

    auto* scrolling = new QWidget;
    auto* scrolled = new QVBoxLayout(scrolling);
    scrolled->setContentsMargins(0, 0, 0, 0);
    scrolled->setSpacing(22);
    installedCopies_ = new InstalledCopiesView(scrolling);
    scrolled->addWidget(installedCopies_);
    // One screen shows at a time; the hidden ones take no room.
    readyScreen_ = makeReadyScreen(scrolling);
    collectingScreen_ = new CollectingScreen(model_, std::move(clock), scrolling);
    completeScreen_ = new CompleteScreen(model_, desktop_, scrolling);
    for (auto* screen : { readyScreen_, collectingScreen_, completeScreen_ })
        scrolled->addWidget(screen);
    errorLine_ = new SymbolText(Look::TextStyle::callout, false, scrolling);
    errorLine_->setObjectName(QStringLiteral("errorLine"));
    errorLine_->setSymbol(QStringLiteral("exclamationmark.triangle"), Look::warning());
    Look::setForeground(errorLine_->textLabel(), Look::warning());
    scrolled->addWidget(errorLine_);
    scrolled->addStretch(1);

    auto* scrollArea = new QScrollArea(content);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidget(scrolling);
    scrollArea->viewport()->setAutoFillBackground(false);
    scrolling->setAutoFillBackground(false);
    column->addWidget(scrollArea, 1);
    column->addWidget(divider(content));
    column->addWidget(makeFooter());
    setCentralWidget(content);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    sheet_ = new ConfirmationSheet(model_, this);

    connect(&model_, &CollectorModel::phaseChanged, this, &CollectorWindow::refreshPhase);
    connect(&model_, &CollectorModel::errorChanged, this, &CollectorWindow::refreshError);
    for (auto changed : { &CollectorModel::installationsChanged, &CollectorModel::checkingInstallationsChanged,
             &CollectorModel::discoveringInstallationsChanged })
        connect(&model_, changed, this, &CollectorWindow::refreshInstallations);
    connect(installedCopies_, &InstalledCopiesView::checkRequested, &model_, &CollectorModel::checkInstallation);
    refreshPhase();
    refreshError();
    refreshInstallations();
}

QWidget* CollectorWindow::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* tile = new QLabel(header);
    tile->setFixedSize(68, 68);
    tile->setPixmap(iconTile(*this));
    row->addWidget(tile);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* product = new QLabel(QStringLiteral("Corvantide"), header);
    Look::setTextStyle(*product, Look::TextStyle::title2, true);
    auto* utility = new QLabel(QStringLiteral("Obrexa Collector"), header);
    Look::setTextStyle(*utility, Look::TextStyle::headline);
    Look::setSecondary(*utility);
    titles->addStretch(1);
    titles->addWidget(product);
    titles->addWidget(utility);
    titles->addStretch(1);
    row->addLayout(titles);
    row->addStretch(1);

    auto* version = new QLabel(QStringLiteral("%1 (%2)").arg(QString::fromStdString(OBXRelease::version()),
                                   QString::fromStdString(OBXRelease::build())),
        header);
    version->setObjectName(QStringLiteral("version"));
    Look::setTextStyle(*version, Look::TextStyle::caption);
    Look::setMonospaced(*version);
    Look::setSecondary(*version);
    row->addWidget(version);
    return header;
}

QWidget* CollectorWindow::makeFooter()
{
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);

    auto* privacy = new QVBoxLayout;
    privacy->setSpacing(4);
    auto* note = new QLabel(QStringLiteral("The Corvantide Obrexa Utility Collector saves a <code>.cvdiag</code> file "
                                           "locally to %1.")
                                .arg(QString::fromStdString(OBXDesktopWords::thisMachine()).toHtmlEscaped()),
        footer);
    note->setObjectName(QStringLiteral("privacyNote"));
    note->setTextFormat(Qt::RichText);
    Look::setTextStyle(*note, Look::TextStyle::callout);
    Look::setSecondary(*note);
    Look::setWrapping(*note);
    privacy->addWidget(note);

    auto* contactRow = new QHBoxLayout;
    contactRow->setSpacing(4);
    auto* contact = new QLabel(QStringLiteral("For sharing instructions, contact"), footer);
    Look::setTextStyle(*contact, Look::TextStyle::callout);
    Look::setSecondary(*contact);
    const auto address = OBXSettings::supportContact();
    const auto shown = QString::fromStdString(address).toHtmlEscaped();
    auto* link = new QLabel(QStringLiteral("<a href=\"mailto:%1\" style=\"color: %2; text-decoration: none;\">%1</a>")
                                .arg(shown, Look::accent().name()),
        footer);
    link->setObjectName(QStringLiteral("supportLink"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setToolTip(QStringLiteral("mailto:") + shown);
    Look::setTextStyle(*link, Look::TextStyle::callout);
    connect(link, &QLabel::linkActivated, this, [this, address] { desktop_.writeMailTo(address); });
    contactRow->addWidget(contact);
    contactRow->addWidget(link);
    contactRow->addStretch(1);
    privacy->addLayout(contactRow);
    privacy->addStretch(1);
    row->addLayout(privacy, 1);

    action_ = new QPushButton(footer);
    action_->setObjectName(QStringLiteral("mainAction"));
    Look::makeProminent(*action_);
    actionBusy_ = new BusyIndicator(footer);
    actionBusy_->setObjectName(QStringLiteral("packagingIndicator"));
    row->addWidget(actionBusy_, 0, Qt::AlignVCenter);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    connect(action_, &QPushButton::clicked, this, [this] {
        if (model_.phase() == CollectorModel::Phase::collecting)
            model_.choosePackage();
        else
            model_.confirm();
    });

    return footer;
}

void CollectorWindow::refreshPhase()
{
    QWidget* current = readyScreen_;
    switch (model_.phase()) {
    case CollectorModel::Phase::ready:
        action_->setText(QStringLiteral("Begin"));
        break;
    case CollectorModel::Phase::collecting:
    case CollectorModel::Phase::packaging:
        current = collectingScreen_;
        action_->setText(Look::buttonTitle(QStringLiteral("Finish & Package")));
        break;
    case CollectorModel::Phase::complete:
        current = completeScreen_;
        action_->setText(QStringLiteral("Begin Another Session"));
        break;
    }
    for (auto* screen : { readyScreen_, collectingScreen_, completeScreen_ })
        screen->setVisible(screen == current);
    const bool packaging = model_.phase() == CollectorModel::Phase::packaging;
    action_->setVisible(!packaging);
    actionBusy_->setVisible(packaging);
}

void CollectorWindow::refreshError()
{
    const auto& error = model_.error();
    errorLine_->setVisible(error.has_value());
    errorLine_->setText(error ? QString::fromStdString(*error) : QString());
}

void CollectorWindow::refreshInstallations()
{
    installedCopies_->present(
        model_.installations(), model_.checkingInstallations(), model_.discoveringInstallations());
}

void CollectorWindow::keyPressEvent(QKeyEvent* event)
{
    // Return presses "Begin" and "Begin Another Session"; no control of the window takes it first.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto phase = model_.phase();
    if (returnKey && (phase == CollectorModel::Phase::ready || phase == CollectorModel::Phase::complete)) {
        action_->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CollectorWindow::closeEvent(QCloseEvent* event)
{
    // The application decides; the window stays until it quits.
    event->ignore();
    emit quitRequested();
}

void CollectorWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first showing searches; the controller ignores the later calls.
    model_.discoverInstallations();
}
