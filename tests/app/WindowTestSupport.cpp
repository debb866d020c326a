// The window fixture's set-up, and the helpers that find what the user sees and answer alerts.
#include "WindowTestSupport.hpp"

#include "app/ConfirmationSheet.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

// The model is built first, then the window over it, then the quit flow over both, because each
// takes what came before. The signals are connected before the window is shown, so no request can
// be missed.
WindowFixture::WindowFixture(std::vector<OBXInstallation> copies)
    : copies_(std::move(copies))
{
    desktop.downloads = downloads;
    CollectorEnvironment environment = this->environment();
    // The flag is read at each call and not captured by value, so a test can make one begin fail
    // and the next succeed.
    environment.makeSession = [this](bool collectPrompts, std::vector<OBXInstallation> installations) {
        if (sessionCreationFails)
            throw std::runtime_error("no space left");
        return makeSession(collectPrompts, std::move(installations));
    };
    // One sample per collection unless a test asks for more.
    environment.samplingInterval = std::chrono::hours(1);
    // The lambda owns a copy of the list, so discovery does not touch the fixture's members.
    environment.discoverInstallations = [copies = copies_] { return copies; };
    // Each verification waits on the same shared future. Once it is released the wait returns
    // immediately, so checks started later by a "Check" button finish without another release.
    environment.verifyInstallation = [released = verificationsMayFinish_](const OBXInstallation& installation) {
        released.wait();
        auto verified = installation;
        verified.verified = true;
        verified.status = "Verified";
        return verified;
    };
    model_ = std::make_unique<CollectorModel>(desktop, std::move(environment));
    // The clock function reads `now` at each call, so a test that changes it moves the window's
    // time as well.
    window_ = std::make_unique<CollectorWindow>(*model_, desktop, [this] { return now; });
    quitFlow_ = std::make_unique<QuitFlow>(*model_, window_.get());
    desktop.onQuitReply = [this](QuitReply reply) { quitFlow_->answer(reply); };
    QObject::connect(window_.get(), &CollectorWindow::quitRequested, quitFlow_.get(), &QuitFlow::request);
    QObject::connect(quitFlow_.get(), &QuitFlow::quitApproved, [this] { ++quitsApproved; });
    QObject::connect(quitFlow_.get(), &QuitFlow::quitDeferredChanged, window_.get(),
        [this] { window_->setQuitDeferred(quitFlow_->quitDeferred()); });
    window_->show();
    window_->activateWindow();
    // Qt gives keyboard focus to widgets of the active window, and the tests rely on focus, so
    // being visible is not enough.
    waitUntil([this] { return window_->isVisible() && window_->isActiveWindow(); });
}

// The exchange makes a second call do nothing. Setting a promise's value twice would throw, and
// the destructor calls this again after tests that have already released.
void WindowFixture::releaseVerifications()
{
    if (!std::exchange(verificationsWereReleased_, true))
        verificationsReleased_.set_value();
}

WindowFixture::~WindowFixture()
{
    // Checks may still be blocked on the future, so they are released first, or the wait on the
    // next line would run until it timed out.
    releaseVerifications();
    waitUntil([this] { return model_->checkingInstallations().empty() && !model_->discoveringInstallations(); });
    // Let every session call finish before its folders go.
    if (model_->phase() == CollectorModel::Phase::collecting)
        model_->discard(QuitAfter::no);
    waitUntil([this] { return model_->phase() != CollectorModel::Phase::packaging; });
    // The window refers to the model, so it goes first. The executor goes after the model, and the
    // harness's own members are destroyed later still, after this body.
    window_.reset();
    model_.reset();
    executor.reset();
}

// The second key goes straight to the sheet and not to the window, so the sheet has to be visible
// before it is sent. Nothing here waits for the collection itself; callers wait for a sample or an
// error.
void WindowFixture::beginWithKeyboard()
{
    QTest::keyClick(window_.get(), Qt::Key_Return);
    auto* confirmation = sheet(*window_);
    waitUntil([&] { return confirmation->isVisible(); });
    QTest::keyClick(confirmation, Qt::Key_Return);
}

bool WindowFixture::waitForSamples(std::int64_t samples)
{
    // Progress may be absent, so it is tested before it is read. The comparison is "at least",
    // because a further sample may arrive between two polls.
    return waitUntil([&] { return model_->progress() && model_->progress()->samples >= samples; });
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Button texts double an ampersand to show it literally, so "Finish && Package" is seen as "Finish
// & Package". The text is copied first because replace changes the string in place.
QString shownTitle(const QAbstractButton& button)
{
    return QString(button.text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Titles are compared as shown, not as stored. A widget under a hidden parent is not visible
// either, so buttons of screens that are not showing are passed over. No match gives null.
QAbstractButton* visibleButton(QWidget& root, const QString& text)
{
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && shownTitle(*button) == text)
            return button;
    }
    return nullptr;
}

// The whole text has to match, so a label that merely contains the words is not found, nor is one
// whose text has been shortened.
QLabel* visibleLabel(QWidget& root, const QString& text)
{
    for (auto* label : root.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == text)
            return label;
    }
    return nullptr;
}

bool showsText(QWidget& root, const QString& text)
{
    return visibleLabel(root, text) != nullptr;
}

// Finds the sheet whether it is open or not, so callers check its visibility themselves.
QWidget* sheet(CollectorWindow& window)
{
    return window.findChild<ConfirmationSheet*>();
}

// Call this before the action that opens the alert. A modal alert runs its own event loop and the
// calling code stands still, so a timer inside that loop has to answer it. `seen` is held by
// reference and must live until then.
void answerNextAlert(const QString& choice, AlertSeen& seen, std::function<void()> meanwhile)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, choice, &seen, meanwhile = std::move(meanwhile)] {
        // Until a message box is the active modal widget and is visible, the tick does nothing and
        // the timer tries again 10 milliseconds later.
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert || !alert->isVisible())
            return;
        // The timer stops before `meanwhile` runs, since that may process events and a further
        // tick would enter this handler again. Deletion is deferred because the timer is still
        // emitting its own signal.
        poll->stop();
        poll->deleteLater();
        if (meanwhile)
            meanwhile();
        seen.shown = true;
        seen.text = alert->text();
        seen.informativeText = alert->informativeText();
        QAbstractButton* chosen = nullptr;
        auto buttons = alert->buttons();
        // In the order the user reads them.
        std::sort(buttons.begin(), buttons.end(),
            [](const QAbstractButton* left, const QAbstractButton* right) { return left->x() < right->x(); });
        for (auto* button : buttons) {
            seen.buttons.append(shownTitle(*button));
            if (shownTitle(*button) == choice)
                chosen = button;
        }
        // An alert without a default button leaves this title empty.
        if (auto* preferred = alert->defaultButton())
            seen.defaultButton = shownTitle(*preferred);
        // If no button has the wanted title, the alert is still rejected. That ends its event
        // loop, so the test goes on and can report the titles it recorded.
        if (chosen)
            chosen->click();
        else
            alert->reject();
    });
    poll->start();
}
