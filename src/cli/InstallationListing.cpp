// Waits for the installed copies to be found and verified, and writes their lines for obx-collect.
#include "cli/InstallationListing.hpp"

#include "cli/ConsoleDesktop.hpp"
#include "core/platform/Command.hpp"
#include "core/platform/Directories.hpp"
#include "core/privacy/Redaction.hpp"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>

namespace InstallationListing {

namespace {

// Before discovery starts, the model is idle too: nothing is being searched for or checked. Only
// the loaded flag, set as discovery starts, tells that state from the finished one.
bool finished(const CollectorModel& model)
{
    return model.installationsLoaded() && !model.discoveringInstallations() && model.checkingInstallations().empty();
}

} // namespace

void whenDiscoveredAndVerified(CollectorModel& model, std::function<void()> done, std::chrono::milliseconds deadline)
{
    model.discoverInstallations();
    // Owns the connections and the timer; deleted with the first call of `done`.
    auto* waiting = new QObject(&model);
    // Each connection and timer below holds its own copy of this lambda, so the flag is shared
    // through a pointer: whichever copy runs first sets it, and later ones return at once.
    const auto finish = [waiting, called = std::make_shared<bool>(false), done = std::move(done)] {
        if (std::exchange(*called, true))
            return;
        waiting->deleteLater();
        done();
    };
    const auto finishWhenVerified = [&model, finish] {
        if (finished(model))
            finish();
    };
    // Queued because the model clears its discovering flag before it registers the first copy's
    // check, in the same callback. A direct call would see both idle there and finish before any
    // verification began.
    QObject::connect(
        &model, &CollectorModel::discoveringInstallationsChanged, waiting, finishWhenVerified, Qt::QueuedConnection);
    QObject::connect(
        &model, &CollectorModel::checkingInstallationsChanged, waiting, finishWhenVerified, Qt::QueuedConnection);
    // The deadline calls finish without testing the model, so `done` alone doesn't mean that
    // everything was verified.
    QTimer::singleShot(deadline, waiting, finish);
    // If discovery had already run, the model starts nothing and emits no signal; this check then
    // ends the wait.
    QTimer::singleShot(0, waiting, finishWhenVerified);
}

bool discoverAndVerify(CollectorModel& model, std::chrono::milliseconds deadline)
{
    QEventLoop loop;
    // `done` comes from a queued call or a timer, so quit() cannot run before exec() has started.
    whenDiscoveredAndVerified(
        model, [&loop] { loop.quit(); }, deadline);
    loop.exec();
    // The loop ends the same way at completion and at the deadline, so the model is asked again.
    return finished(model);
}

std::string line(const OBXInstallation& installation, const std::filesystem::path& home)
{
    return "Corvantide " + installation.version + " (build " + installation.build + ") at "
        + OBXPrivacy::redact(installation.path, home.string()) + ": " + installation.status;
}

void print(const std::vector<OBXInstallation>& installations, const std::filesystem::path& home)
{
    for (const OBXInstallation& installation : installations)
        std::fprintf(stderr, "%s\n", line(installation, home).c_str());
}

int listInstallations()
{
    ConsoleDesktop desktop(std::nullopt, [](QuitReply) {});
    CollectorModel model(desktop);
    // The result is dropped: at the deadline, the copies are still listed with the status they
    // have by then.
    discoverAndVerify(model);
    if (model.installations().empty())
        std::fputs("No installed copy of Corvantide was found.\n", stderr);
    print(model.installations(), OBXDirectories::home());
    // Verifications still running past the deadline end with the command.
    OBXCommand::stopAll();
    return 0;
}

} // namespace InstallationListing
