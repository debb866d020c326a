// The window fixture and the helpers that the window's tests use to see and answer it as a user would.
#pragma once

#include "ControllerHarness.hpp"
#include "EventLoopWaits.hpp"
#include "app/AppDesktop.hpp"
#include "app/CollectorWindow.hpp"
#include "app/QuitFlow.hpp"
#include "controller/CollectorModel.hpp"
#include "controller/SerialExecutor.hpp"

#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

// The controller's fake desktop with the window's own requests, each recorded.
class FakeAppDesktop final : public FakeDesktopOf<AppDesktop> {
public:
    void revealInFileBrowser(const std::filesystem::path& file) override { revealed.push_back(file); }
    void writeMailTo(const std::string& address) override { mailedTo.push_back(address); }
    void openPackageReport(
        const std::filesystem::path& package, QObject*, std::function<void(ReportFailure)> failed) override
    {
        reportsOpened.push_back(package);
        if (reportFailure)
            failed(*reportFailure);
    }

    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> mailedTo;
    std::vector<std::filesystem::path> reportsOpened;
    // The answer of every report opened; none means it opened.
    std::optional<ReportFailure> reportFailure;
};

// The window over a controller whose sessions live in private directories, with a clock the test
// moves, a desktop it answers, and the quit flow wired as the application wires it.
class WindowFixture : public ControllerHarness {
public:
    // Discovery finds `copies`; each copy's verification waits for `releaseVerifications()`.
    explicit WindowFixture(std::vector<OBXInstallation> copies = {});
    ~WindowFixture();

    void releaseVerifications();

    CollectorModel& model() { return *model_; }
    CollectorWindow& window() { return *window_; }
    QuitFlow& quitFlow() { return *quitFlow_; }

    // Return on the ready screen, then Return in the sheet.
    void beginWithKeyboard();
    bool waitForSamples(std::int64_t samples);

    FakeAppDesktop desktop;
    bool sessionCreationFails = false;
    int quitsApproved = 0;

private:
    std::vector<OBXInstallation> copies_;
    std::promise<void> verificationsReleased_;
    std::shared_future<void> verificationsMayFinish_ = verificationsReleased_.get_future().share();
    bool verificationsWereReleased_ = false;
    std::unique_ptr<CollectorModel> model_;
    std::unique_ptr<CollectorWindow> window_;
    std::unique_ptr<QuitFlow> quitFlow_;
};

// A text as the window shows it, from UTF-8.
QString text(const char* utf8);
// What the user sees, found the way the user finds it.
QString shownTitle(const QAbstractButton& button);
QAbstractButton* visibleButton(QWidget& root, const QString& text);
QLabel* visibleLabel(QWidget& root, const QString& text);
bool showsText(QWidget& root, const QString& text);
// The first visible child called `name`, or null.
template <typename Widget> Widget* visibleChild(QWidget& root, const QString& name)
{
    for (auto* child : root.findChildren<Widget*>(name)) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}
QWidget* sheet(CollectorWindow& window);

// Answers the next modal alert with the button titled `choice`, after `meanwhile` has run while
// it was shown; the alert's texts and button titles land in `seen`.
struct AlertSeen {
    QString text;
    QString informativeText;
    QStringList buttons;
    QString defaultButton;
    bool shown = false;
};
void answerNextAlert(const QString& choice, AlertSeen& seen, std::function<void()> meanwhile = {});
