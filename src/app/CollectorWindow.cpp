// The collector's window: header, screens, footer, the Return key, tab order and fitting to the screen.
#include "app/CollectorWindow.hpp"

#include "app/BusyIndicator.hpp"
#include "app/CollectingScreen.hpp"
#include "app/CompleteScreen.hpp"
#include "app/ConfirmationSheet.hpp"
#include "app/InstalledCopiesView.hpp"
#include "app/Look.hpp"
#include "app/ReadyScreen.hpp"
#include "app/SymbolText.hpp"
#include "core/collection/session/Release.hpp"
#include "core/collection/session/Settings.hpp"
#include "core/platform/DesktopWords.hpp"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// A hairline filled edge to edge, so that it stays visible at fractional scales such as 1.5.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("divider"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour is read from the palette at each paint, so a theme change needs no extra call
        // for the dividers.
        painter.fillRect(rect(), Look::separator(palette()));
    }
};

// Qt reports the main key as Key_Return and the keypad's as Key_Enter; both count.
bool isReturn(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// Paints the header's tile once, at the pixel density the widget has at that moment. The symbol,
// asked for at 36, is placed at 16, which leaves (68 - 36) / 2 on each side.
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

// Builds all the widgets first, then connects the model, then runs the refresh methods once. That
// order matters: refreshPhase and refreshError use the screens, the error line and the footer's
// button without a null check. The model and the desktop are held by reference and must outlive
// the window.
CollectorWindow::CollectorWindow(
    CollectorModel& model, AppDesktop& desktop, std::function<OBXTime()> clock, QWidget* parent)
    : QMainWindow(parent)
    , model_(model)
    , desktop_(desktop)
{
    setObjectName(QStringLiteral("collectorWindow"));
    setWindowTitle(QStringLiteral("Corvantide Obrexa Collector"));

    // One window for the run: the File menu holds no command that would open another.
    quit_ = menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"));
    quit_->setShortcut(QKeySequence::Quit);
    // The menu and the close button both end in quitRequested, so one handler outside the window
    // decides for both.
    connect(quit_, &QAction::triggered, this, &CollectorWindow::quitRequested);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    // makeHeader and makeFooter return widgets without a parent; adding them to the layout hands
    // them to `content`, which then owns them.
    column->addWidget(makeHeader());
    column->addWidget(new Divider(content));

    auto* scrolling = new QWidget;
    auto* scrolled = new QVBoxLayout(scrolling);
    scrolled->setContentsMargins(0, 0, 0, 0);
    scrolled->setSpacing(22);
    installedCopies_ = new InstalledCopiesView(scrolling);
    scrolled->addWidget(installedCopies_);
    // One screen shows at a time; the hidden ones take no room.
    readyScreen_ = makeReadyScreen(scrolling);
    // The clock is moved into the collecting screen, its only user, and must not be called in this
    // constructor afterwards.
    collectingScreen_ = new CollectingScreen(model_, std::move(clock), scrolling);
    completeScreen_ = new CompleteScreen(model_, desktop_, scrolling);
    for (auto* screen : { readyScreen_, collectingScreen_, completeScreen_ })
        scrolled->addWidget(screen);
    errorLine_ = new SymbolText(Look::TextStyle::callout, false, scrolling);
    errorLine_->setObjectName(QStringLiteral("errorLine"));
    Look::setTone(errorLine_->textLabel(), Look::Tone::warning);
    scrolled->addWidget(errorLine_);
    scrolled->addStretch(1);

    // Only the middle scrolls: header and footer, with the one action button, stay in view.
    auto* scrollArea = new QScrollArea(content);
    scrollArea->setObjectName(QStringLiteral("scrollingContent"));
    // A scroll area accepts focus by default. Taking that away keeps it from being a Tab stop of
    // its own in applyReadingOrder.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width, so that long labels wrap. With the horizontal
    // bar off, anything wider would be cut off out of reach.
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidget(scrolling);
    scrollArea->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns background filling on for the widget it is given.
    scrolling->setAutoFillBackground(false);
    // The stretch gives the middle all spare height, so the header and footer keep theirs.
    column->addWidget(scrollArea, 1);
    column->addWidget(new Divider(content));
    column->addWidget(makeFooter());
    setCentralWidget(content);

    sheet_ = new ConfirmationSheet(model_, this);

    connect(&model_, &CollectorModel::phaseChanged, this, &CollectorWindow::refreshPhase);
    connect(&model_, &CollectorModel::errorChanged, this, &CollectorWindow::refreshError);
    for (auto changed : { &CollectorModel::installationsChanged, &CollectorModel::checkingInstallationsChanged,
             &CollectorModel::discoveringInstallationsChanged })
        connect(&model_, changed, this, &CollectorWindow::refreshInstallations);
    connect(installedCopies_, &InstalledCopiesView::checkRequested, &model_, &CollectorModel::checkInstallation);
    refreshPhase();
    refreshError();
    // Also gives the error line its symbol and the installed copies their first content, since it
    // ends in refreshInstallations.
    applyPalette();
    action_->setFocus(Qt::OtherFocusReason);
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

    // The two-argument form of arg fills both places in one pass, so a "%2" inside the version
    // text would not be replaced.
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
    // The label is rich text, so the inserted words are escaped: a "<" or "&" in them appears as
    // itself instead of being read as markup.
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
    // A flat button rather than a rich-text link: one Tab stop, a focus ring, and Return or Space.
    auto* link = new QPushButton(Look::buttonTitle(QString::fromStdString(address)), footer);
    link->setObjectName(QStringLiteral("supportLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(QStringLiteral("mailto:") + QString::fromStdString(address));
    link->setFont(Look::font(Look::TextStyle::callout));
    Look::makeLink(*link);
    // The address is captured by value because the click comes long after makeFooter has returned.
    connect(link, &QPushButton::clicked, this, [this, address] { desktop_.writeMailTo(address); });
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
    quitNotice_ = new QLabel(QStringLiteral("Packaging… the collector quits when the package is written"), footer);
    quitNotice_->setObjectName(QStringLiteral("quitNotice"));
    Look::setTextStyle(*quitNotice_, Look::TextStyle::caption);
    Look::setSecondary(*quitNotice_);
    Look::setWrapping(*quitNotice_);
    // Stays hidden until setQuitDeferred shows it.
    quitNotice_->hide();
    // The notice has the same stretch as the privacy column, so the two share the footer's width
    // while it shows; hidden, it takes none.
    row->addWidget(quitNotice_, 1, Qt::AlignVCenter);
    row->addWidget(actionBusy_, 0, Qt::AlignVCenter);
    row->addWidget(action_, 0, Qt::AlignVCenter);
    // One button serves three phases, and the phase is read at the click, not when the label was
    // set. Collecting leads to choosePackage; ready and complete lead to confirm. While packaging
    // the button is hidden, so it can't be clicked then.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (model_.phase() == CollectorModel::Phase::collecting)
            model_.choosePackage();
        else
            model_.confirm();
    });

    return footer;
}

// Sets everything that depends on the phase: the screen shown, the button's text, the spinner and
// the Quit command. Collecting and packaging share one screen, which tells them apart itself.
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
    // Read before the button is hidden: hiding a focused widget moves the focus away, and asking
    // afterwards would give false.
    const bool hadFocus = action_->hasFocus();
    action_->setVisible(!packaging);
    actionBusy_->setVisible(packaging);
    // Clears the notice when packaging ends, so a deferred quit isn't still announced on the next
    // screen.
    if (!packaging)
        quitNotice_->hide();
    // Quitting waits for the package; the menu says so by being unavailable meanwhile.
    quit_->setEnabled(!packaging);
    // The focus returns to the button if it was there, if nothing has it, or if its holder is now
    // hidden, such as "Discard" once the collecting screen gives way. The null test must stay
    // ahead of isVisible. A visible control elsewhere keeps its focus.
    if (hadFocus || !focusWidget() || !focusWidget()->isVisible())
        action_->setFocus(Qt::OtherFocusReason);
    scheduleReadingOrder();
}

// Takes effect only while packaging: called with true in another phase it hides the notice, and a
// later change to packaging doesn't bring it back. The call must therefore come after the phase
// has changed.
void CollectorWindow::setQuitDeferred(bool deferred)
{
    quitNotice_->setVisible(deferred && model_.phase() == CollectorModel::Phase::packaging);
}

// No error hides the line and also empties it, so the old message isn't kept in the hidden label.
void CollectorWindow::refreshError()
{
    const auto& error = model_.error();
    errorLine_->setVisible(error.has_value());
    errorLine_->setText(error ? QString::fromStdString(*error) : QString());
}

// Hands over the list and both progress states together, even if just one changed. The rows may
// add or remove Tab stops, hence the new reading order.
void CollectorWindow::refreshInstallations()
{
    installedCopies_->present(
        model_.installations(), model_.checkingInstallations(), model_.discoveringInstallations());
    scheduleReadingOrder();
}

// Sees the keys that the focused child left unhandled, and passes everything but Return and Enter
// on to the base class.
void CollectorWindow::keyPressEvent(QKeyEvent* event)
{
    if (!isReturn(*event)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // Return presses the button that shows the focus: a row's "Check" checks, "Discard" discards.
    // Only when no button shows it does Return press "Begin" or "Begin Another Session".
    if (auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        focused && focused->isVisible() && focused->isEnabled()) {
        // Returning here keeps one key press from clicking two buttons: with "Discard" focused,
        // the main action is not pressed as well.
        focused->click();
        return;
    }
    // Collecting is left out on purpose of this test: there, Return finishes the collection only
    // when "Finish & Package" itself has the focus.
    const auto phase = model_.phase();
    if (phase == CollectorModel::Phase::ready || phase == CollectorModel::Phase::complete)
        action_->click();
}

void CollectorWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A new theme: every colour is worked out again from the new palette.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange)
        applyPalette();
}

// The error symbol is given a finished colour, not a palette role, so it has to be set again
// whenever the palette changes.
void CollectorWindow::applyPalette()
{
    Look::restyle(*this);
    errorLine_->setSymbol(QStringLiteral("exclamationmark.triangle"), Look::colour(Look::Tone::warning, palette()));
    refreshInstallations();
}

void CollectorWindow::fitToScreen()
{
    auto* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Before the window manager frames the window its frame is unknown; a title bar is allowed for.
    const QSize frame = frameGeometry().size() - geometry().size();
    // Before framing both differences are 0, which gives an allowance of 0 by 40. A real title bar
    // taller than 40 is used as it is.
    const QSize allowance(std::max(frame.width(), 0), std::max(frame.height(), 40));
    const QSize preferred(preferredContentSize.width(), preferredContentSize.height() + menuBar()->sizeHint().height());
    // With a 24 high menu bar the preferred height is 680 + 24 = 704; an available height of 700
    // less 40 cuts that to 660. The minimum is applied last and wins, so on a very small screen
    // the window can still be larger than the area.
    const QSize fitted = preferred.boundedTo(available.size() - allowance).expandedTo(minimumSizeHint());
    resize(fitted);
    // Kept inside the available area, so that the footer is never below the screen's edge.
    QPoint origin = pos();
    // std::clamp needs its lower bound to be no greater than its upper one. For a window wider
    // than the area the inner max makes both equal to the left edge, so the window starts there
    // and its right side overhangs.
    origin.setX(std::clamp(origin.x(), available.left(),
        std::max(available.left(), available.right() - fitted.width() - allowance.width())));
    origin.setY(std::clamp(origin.y(), available.top(),
        std::max(available.top(), available.bottom() - fitted.height() - allowance.height())));
    move(origin);
}

// Runs twice after the first showing, and does nothing when the whole frame already lies inside
// the area, so a well-placed window is neither moved nor resized.
void CollectorWindow::keepFrameOnScreen()
{
    auto* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame))
        return;
    const QSize margins = frame.size() - size();
    // boundedTo can only shrink the window. The margins are taken off first because resize sets
    // the size without the frame.
    resize(size().boundedTo(available.size() - margins));
    // The size is read again because resize respects the minimum size and may not have shrunk as
    // far as asked.
    const QSize framed = size() + margins;
    // QRect::right is left + width - 1, hence the + 1: in an area 1920 wide from 0, a 700 wide
    // frame may start at 1920 - 700 = 1220 at most. move places the frame, so the framed size is
    // the one that counts.
    move(std::clamp(frame.x(), available.left(), std::max(available.left(), available.right() + 1 - framed.width())),
        std::clamp(frame.y(), available.top(), std::max(available.top(), available.bottom() + 1 - framed.height())));
}

void CollectorWindow::scheduleReadingOrder()
{
    // Several requests before the timer fires lead to a single pass, for example when a phase
    // change and new installations arrive together.
    if (std::exchange(readingOrderPending_, true))
        return;
    // A zero timer fires once control is back in the event loop, after the caller has finished
    // changing the widgets. Should the window be destroyed first, Qt drops the call.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a request made during the pass schedules another one instead
        // of being lost.
        readingOrderPending_ = false;
        applyReadingOrder();
    });
}

void CollectorWindow::applyReadingOrder()
{
    QList<QWidget*> stops;
    for (auto* widget : centralWidget()->findChildren<QWidget*>()) {
        // Tests the Tab bit itself, since StrongFocus contains it and ClickFocus doesn't.
        // isVisibleTo leaves out the controls of hidden screens, yet also works before the window
        // is shown.
        if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisibleTo(this))
            stops.append(widget);
    }
    // Positions are mapped to the window, because those relative to different parents can't be
    // compared.
    const auto place = [this](const QWidget* widget) { return widget->mapTo(this, QPoint(0, 0)); };
    // Height decides first and the left edge only breaks a tie: a control at x 200, y 300 comes
    // before one at x 20, y 301. Stops at the same point keep the order in which they were found.
    std::stable_sort(stops.begin(), stops.end(), [&](const QWidget* left, const QWidget* right) {
        const QPoint a = place(left);
        const QPoint b = place(right);
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    // The footer reads its privacy column, link included, before the action at its trailing edge.
    if (stops.removeOne(action_))
        stops.append(action_);
    // Links neighbours in turn: A, B, C gives A to B, then B to C. With fewer than two stops
    // nothing is set.
    for (qsizetype index = 1; index < stops.size(); ++index)
        setTabOrder(stops[index - 1], stops[index]);
}

void CollectorWindow::closeEvent(QCloseEvent* event)
{
    // The application decides; the window stays until it quits.
    event->ignore();
    emit quitRequested();
}

void CollectorWindow::showEvent(QShowEvent* event)
{
    // Fitting is done on the first showing only, so a window hidden and shown again keeps the size
    // and place it has by then.
    if (!std::exchange(fitted_, true)) {
        fitToScreen();
        // The window manager frames and places the window a moment after it is shown.
        for (const int milliseconds : { 300, 1000 })
            QTimer::singleShot(milliseconds, this, &CollectorWindow::keepFrameOnScreen);
    }
    QMainWindow::showEvent(event);
    scheduleReadingOrder();
    // Only the first showing searches; the controller ignores the later calls.
    model_.discoverInstallations();
}
