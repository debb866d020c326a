// A collection run by obx-collect, without a window.
#pragma once

#include "cli/CollectExit.hpp"
#include "cli/CollectOptions.hpp"
#include "cli/ConsoleDesktop.hpp"
#include "cli/InputLines.hpp"
#include "controller/CollectorModel.hpp"
#include "controller/SignalPipe.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One collection driven from a terminal or a script: the command line, input lines and signals
// become the controller's operations, and its state becomes lines on standard error.
class HeadlessCollection {
public:
    explicit HeadlessCollection(CollectOptions options);

    // Starts listening for signals, checks the destination and starts finding the installed
    // copies; the collection begins once they are verified. Returns the exit status at once when
    // the destination is refused; otherwise the event loop ends with the collection.
    std::optional<CollectExit> start();

private:
    CollectorEnvironment environment();
    void beginCollection();
    void progressUpdated();
    void phaseUpdated();
    void errorUpdated();
    void handleLine(const std::string& line);
    void handleSignal(int signalNumber);
    void addLog(const std::filesystem::path& log);
    // What obx-collect says when it does not take `log`; nothing when it takes it.
    std::optional<std::string> logRefusal(const std::filesystem::path& log) const;
    void finish();
    void quitReplied(QuitReply reply);
    void exitWith(CollectExit status);
    void printCollectionFolder() const;

    CollectOptions options_;
    ConsoleDesktop desktop_;
    std::optional<std::filesystem::path> collectionFolder_;
    CollectorModel model_;
    std::unique_ptr<InputLines> input_;
    std::unique_ptr<SignalPipe> signals_;
    CollectorModel::Phase shownPhase_ = CollectorModel::Phase::ready;
    std::int64_t reportedSamples_ = 0;
    // Each server log taken, as DesktopPaths tells them apart.
    std::set<std::filesystem::path> addedLogs_;
    bool begun_ = false;
    bool exiting_ = false;
};
