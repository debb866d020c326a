#include "cli/CollectOptions.hpp"
#include "cli/HeadlessCollection.hpp"
#include "cli/InstallationListing.hpp"
#include "collection/OBXRelease.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = CollectCommandLine::parse(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "obx-collect: %s\n%s", parsed.problem.c_str(), CollectCommandLine::usage().c_str());
        return static_cast<int>(CollectExit::usage);
    }
    switch (parsed.options->request) {
    case CollectOptions::Request::help:
        std::fputs(CollectCommandLine::help().c_str(), stdout);
        return 0;
    case CollectOptions::Request::version:
        std::printf("obx-collect %s (%s)\n", OBXRelease::version().c_str(), OBXRelease::build().c_str());
        return 0;
    case CollectOptions::Request::listInstallations: {
        QCoreApplication application(argc, argv);
        return InstallationListing::listInstallations();
    }
    case CollectOptions::Request::collect:
        break;
    }

    QCoreApplication application(argc, argv);
    HeadlessCollection collection(*parsed.options);
    if (const auto refused = collection.start())
        return static_cast<int>(*refused);
    return QCoreApplication::exec();
}
