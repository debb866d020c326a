// Starts obx-collect, the collector's command-line program.
#include "cli/CollectOptions.hpp"
#include "cli/CollectPaths.hpp"
#include "cli/HeadlessCollection.hpp"
#include "cli/InstallationListing.hpp"
#include "cli/RecoverCommand.hpp"
#include "core/collection/session/Release.hpp"
#include "core/platform/Command.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Skips the program name. With argc 0 there is none, and both ends of the range are argv,
    // giving an empty list.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = CollectCommandLine::parse(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "obx-collect: %s\n%s", parsed.problem.c_str(), CollectCommandLine::usage().c_str());
        return static_cast<int>(CollectExit::usage);
    }
    // Help and version return before an application object exists; the other requests create one
    // first, since their timers, notifiers and event loops depend on it.
    switch (parsed.options->request) {
    case CollectOptions::Request::help:
        std::fputs(CollectCommandLine::help().c_str(), stdout);
        return 0;
    case CollectOptions::Request::version:
        std::printf("obx-collect %s (%s)\n", OBXRelease::version().c_str(), OBXRelease::build().c_str());
        return 0;
    case CollectOptions::Request::listInstallations: {
        QCoreApplication application(argc, argv);
        OBXCommand::removeStaleOutputs();
        return InstallationListing::listInstallations();
    }
    case CollectOptions::Request::recover: {
        QCoreApplication application(argc, argv);
        OBXCommand::removeStaleOutputs();
        const auto output = parsed.options->output;
        // The path is made absolute here because run() expects it so; no output stays nullopt,
        // which lets run() choose a path for each folder.
        return static_cast<int>(
            RecoverCommand::run(output ? std::optional(CollectPaths::absolute(*output)) : std::nullopt));
    }
    case CollectOptions::Request::collect:
        break;
    }

    QCoreApplication application(argc, argv);
    OBXCommand::removeStaleOutputs();
    RecoverCommand::mentionWaiting();
    // Declared after the application object, so it is destroyed before it.
    HeadlessCollection collection(*parsed.options);
    const auto refused = collection.start();
    // When start() returns an exit code, the event loop is never entered and that code becomes the
    // status; otherwise the status is whatever the loop was ended with.
    const int status = refused ? static_cast<int>(*refused) : QCoreApplication::exec();
    // A verification still running when the command ends ends with it.
    OBXCommand::stopAll();
    return status;
}
