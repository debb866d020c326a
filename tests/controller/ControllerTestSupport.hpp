#pragma once

#include "EventLoopWaits.hpp"
#include "TestSupport.hpp"
#include "controller/CollectorModel.hpp"
#include "controller/DesktopInterface.hpp"
#include "controller/SerialExecutor.hpp"
#include "core/collection/session/OBXSession.hpp"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

std::vector<std::string> nonEmptyLines(const std::string& text);

// The desktop as a test sees it: panels answer from queues, quit replies are recorded.
class FakeDesktop final : public DesktopInterface {
public:
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
    std::optional<std::filesystem::path> downloadsDirectory() override { return downloads; }
    bool fileExists(const std::filesystem::path& path) override;
    void replyToPendingQuit(QuitReply reply) override
    {
        quitReplies.push_back(reply);
        if (atReply)
            atReply();
    }

    std::optional<std::filesystem::path> downloads;
    // One answer per panel run; an empty queue or an absent answer cancels.
    std::deque<std::optional<std::filesystem::path>> openAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<OpenPanelRequest> openRequests;
    std::vector<SavePanelRequest> saveRequests;
    std::vector<QuitReply> quitReplies;
    std::function<void()> atReply;
};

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
class ControllerFixture {
public:
    explicit ControllerFixture(std::chrono::milliseconds interval = std::chrono::milliseconds(20),
        std::chrono::milliseconds timeLimit = collectionTimeLimit);

    CollectorModel& model() { return *model_; }
    // The folder of the latest session created.
    const std::filesystem::path& collectionFolder() const { return collectionFolder_; }
    std::vector<std::string> timeline() const;
    void beginCollecting();
    bool waitForSamples(std::int64_t samples);

    TemporaryDirectory directories;
    std::filesystem::path home;
    std::filesystem::path temporary;
    std::filesystem::path downloads;
    FakeDesktop desktop;
    std::shared_ptr<SerialExecutor> executor = std::make_shared<SerialExecutor>();
    // The wall clock the controller sees; tests move it.
    OBXTime now = OBXTimeText::now();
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
    std::filesystem::path collectionFolder_;
    std::unique_ptr<CollectorModel> model_;
};
