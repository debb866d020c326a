#pragma once

#include "cli/CollectOptions.hpp"
#include "cli/ConsoleDesktop.hpp"
#include "cli/InputLines.hpp"
#include "controller/CollectorModel.hpp"
#include "controller/SignalPipe.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Exit statuses of obx-collect.
enum class CollectExit : int {
    packaged = 0,
    packageNotSaved = 1,
    existingPackage = 2,
    discarded = 3,
    couldNotBegin = 4,
    usage = 64,
};

// One collection driven from a terminal or a script: the command line, input lines and signals
// become the controller's operations, and its state becomes lines on standard error.
class HeadlessCollection {
public:
    explicit HeadlessCollection(CollectOptions options);

    // Begins the collection and starts listening. Returns the exit status at once when the
    // collection cannot begin; otherwise the event loop ends with it.
    std::optional<CollectExit> start();

private:
    CollectorEnvironment environment();
    // The exit status when --output cannot take a package, after saying why.
    std::optional<CollectExit> checkOutput() const;
    void progressUpdated();
    void phaseUpdated();
    void errorUpdated();
    void handleLine(const std::string& line);
    void handleSignal(int signalNumber);
    void addLog(const std::filesystem::path& log);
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
    std::int64_t addedLogs_ = 0;
    bool exiting_ = false;
};
