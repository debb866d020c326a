#include "cli/InstallationListing.hpp"

#include "cli/ConsoleDesktop.hpp"
#include "core/platform/Directories.hpp"
#include "core/privacy/Redaction.hpp"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace InstallationListing {

bool discoverAndVerify(CollectorModel& model, std::chrono::milliseconds deadline)
{
    const auto finished = [&model] {
        return model.installationsLoaded() && !model.discoveringInstallations()
            && model.checkingInstallations().empty();
    };
    model.discoverInstallations();
    if (finished())
        return true;

    QEventLoop loop;
    const auto quitWhenFinished = [&] {
        if (finished())
            loop.quit();
    };
    const auto discovering = QObject::connect(
        &model, &CollectorModel::discoveringInstallationsChanged, &loop, quitWhenFinished, Qt::QueuedConnection);
    const auto checking = QObject::connect(
        &model, &CollectorModel::checkingInstallationsChanged, &loop, quitWhenFinished, Qt::QueuedConnection);
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(discovering);
    QObject::disconnect(checking);
    return finished();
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
    discoverAndVerify(model);
    if (model.installations().empty())
        std::fputs("No installed copy of Corvantide was found.\n", stderr);
    print(model.installations(), OBXDirectories::home());
    return 0;
}

} // namespace InstallationListing
