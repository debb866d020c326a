// The fixture and helpers that the controller's tests share: real sessions, a fake desktop, counts.
#pragma once

#include "ControllerHarness.hpp"
#include "EventLoopWaits.hpp"
#include "controller/CollectorModel.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

std::vector<std::string> nonEmptyLines(const std::string& text);

using FakeDesktop = FakeDesktopOf<DesktopInterface>;

// Counts the notifications of one observable field.
class Notifications {
public:
    template <typename Signal> Notifications(CollectorModel& model, Signal signal)
    {
        QObject::connect(&model, signal, &model, [this] { ++count; });
    }
    int count = 0;
};

// A controller over real sessions in private directories: home, temporary root and Downloads.
class ControllerFixture : public ControllerHarness {
public:
    explicit ControllerFixture(std::chrono::milliseconds interval = std::chrono::milliseconds(20),
        std::chrono::milliseconds timeLimit = collectionTimeLimit);

    CollectorModel& model() { return *model_; }
    std::vector<std::string> timeline() const;
    void beginCollecting();
    bool waitForSamples(std::int64_t samples);

    FakeDesktop desktop;
    // Runs on each new session before the controller sees it.
    std::function<void(OBXSession&)> prepareSession;
    std::vector<bool> requestedPrompts;
    std::vector<std::size_t> installationCounts;
    // The installation list each new session was given.
    std::vector<std::vector<OBXInstallation>> givenInstallations;
    // Stand in for the scanner on the background threads; by default nothing is found and a
    // verification returns the copy unchanged. Set them before the controller calls them.
    InstallationDiscovery discover = [] { return std::vector<OBXInstallation> {}; };
    InstallationVerification verify = [](const OBXInstallation& installation) { return installation; };

private:
    std::unique_ptr<CollectorModel> model_;
};
