// The fake desktop and the session harness that the controller and window tests are built on.
#pragma once

// What the controller and window tests share: a fake desktop and a controller's sessions in
// private directories.
#include "TestSupport.hpp"
#include "controller/CollectorModel.hpp"
#include "controller/DesktopInterface.hpp"
#include "controller/DesktopPaths.hpp"
#include "controller/SerialExecutor.hpp"
#include "core/collection/session/Session.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The desktop as a test sees it: panels answer from queues (an empty queue or an absent answer
// cancels), and every panel request and quit reply is recorded. `Desktop` is the interface the
// front end under test is given.
template <typename Desktop> class FakeDesktopOf : public Desktop {
public:
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override
    {
        openRequests.push_back(request);
        return next(openAnswers);
    }
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override
    {
        saveRequests.push_back(request);
        return next(saveAnswers);
    }
    std::optional<std::filesystem::path> downloadsDirectory() override { return downloads; }
    bool fileExists(const std::filesystem::path& path) override { return DesktopPaths::somethingExistsAt(path); }
    void replyToPendingQuit(QuitReply reply) override
    {
        quitReplies.push_back(reply);
        if (onQuitReply)
            onQuitReply(reply);
    }

    std::optional<std::filesystem::path> downloads;
    std::deque<std::optional<std::filesystem::path>> openAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<OpenPanelRequest> openRequests;
    std::vector<SavePanelRequest> saveRequests;
    std::vector<QuitReply> quitReplies;
    std::function<void(QuitReply)> onQuitReply;

private:
    static std::optional<std::filesystem::path> next(std::deque<std::optional<std::filesystem::path>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Private directories for a controller's sessions (home, temporary root, Downloads and the
// product's temporary logs), a clock the test moves, and the executor the sessions run on.
class ControllerHarness {
public:
    ControllerHarness();

    // A session in the private directories, as the controller asks for one; its folder becomes
    // `collectionFolder`.
    std::shared_ptr<OBXSession> makeSession(bool collectPrompts, std::vector<OBXInstallation> installations);
    // Sessions from `makeSession`, the test's clock and the executor; the rest as the caller sets.
    CollectorEnvironment environment();

    TemporaryDirectory directories;
    std::filesystem::path home;
    std::filesystem::path temporary;
    std::filesystem::path downloads;
    std::shared_ptr<SerialExecutor> executor = std::make_shared<SerialExecutor>();
    // The wall clock the controller sees; tests move it.
    OBXTime now = OBXTimeText::now();
    // The folder of the latest session made.
    std::filesystem::path collectionFolder;
};
