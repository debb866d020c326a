// obx-collect's collection: its commands, signals, server logs, progress lines and exit statuses.
#include "cli/HeadlessCollection.hpp"

#include "cli/CollectPaths.hpp"
#include "cli/InstallationListing.hpp"
#include "controller/CollectorMessages.hpp"
#include "controller/DesktopPaths.hpp"
#include "core/collection/session/Session.hpp"
#include "core/platform/Directories.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace {

void printError(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::string elapsedText(std::chrono::milliseconds elapsed)
{
    const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
        static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT (Ctrl-C)";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP";
    }
}

// Input lines and signals arrive later, perhaps after the working directory no longer matters to
// the user; every path is fixed when the command starts.
CollectOptions withAbsolutePaths(CollectOptions options)
{
    if (options.output)
        options.output = CollectPaths::absolute(*options.output);
    for (auto& log : options.addedLogs)
        log = CollectPaths::absolute(log);
    return options;
}

} // namespace

HeadlessCollection::HeadlessCollection(CollectOptions options)
    : options_(withAbsolutePaths(std::move(options)))
    , desktop_(options_.output, [this](QuitReply reply) { quitReplied(reply); })
    , model_(desktop_, environment())
{
    QObject::connect(&model_, &CollectorModel::progressChanged, &model_, [this] { progressUpdated(); });
    QObject::connect(&model_, &CollectorModel::phaseChanged, &model_, [this] { phaseUpdated(); });
    QObject::connect(&model_, &CollectorModel::errorChanged, &model_, [this] { errorUpdated(); });
}

CollectorEnvironment HeadlessCollection::environment()
{
    CollectorEnvironment environment;
    environment.makeSession = [this, standard = std::move(environment.makeSession)](
                                  bool collectPrompts, std::vector<OBXInstallation> installations) {
        auto session = standard(collectPrompts, std::move(installations));
        collectionFolder_ = CollectPaths::absolute(session->root());
        return session;
    };
    environment.samplingInterval = options_.interval;
    // This front end applies the time limit itself, so that the package goes to --output.
    environment.timeLimit = std::chrono::milliseconds::max();
    return environment;
}

std::optional<CollectExit> HeadlessCollection::start()
{
    // Before anything is created: a signal in the first moments must not leave a folder behind.
    signals_ = std::make_unique<SignalPipe>(std::initializer_list<int> { SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGCONT },
        [this](int number) { handleSignal(number); });
    // A reader that went away, such as `| head`, must not end the collection.
    std::signal(SIGPIPE, SIG_IGN);
    // A read of the terminal from the background then fails instead of stopping the whole job.
    std::signal(SIGTTIN, SIG_IGN);

    if (const auto refused = refusedOutput(options_.output))
        return refused;
    // The session reports the copies as they stand when it begins.
    InstallationListing::whenDiscoveredAndVerified(model_, [this] { beginCollection(); });
    return std::nullopt;
}

void HeadlessCollection::beginCollection()
{
    if (exiting_)
        return;
    InstallationListing::print(model_.installations(), OBXDirectories::home());
    model_.setCollectPrompts(options_.collectPrompts);
    // The logs of the command line are read by the first sample; what is said of them follows
    // the line that says the collection began.
    std::vector<std::filesystem::path> firstLogs;
    std::vector<std::string> logLines;
    for (const auto& log : options_.addedLogs) {
        if (const auto refusal = logRefusal(log)) {
            logLines.push_back(*refusal);
            continue;
        }
        firstLogs.push_back(log);
        addedLogs_.insert(DesktopPaths::serverLogIdentity(log));
        logLines.push_back("Server log added: " + log.string());
    }
    model_.beginWithServerLogs(firstLogs);
    if (model_.phase() != CollectorModel::Phase::collecting) {
        exitWith(CollectExit::couldNotBegin);
        return;
    }
    begun_ = true;

    // A closed standard input simply means that no commands arrive.
    const bool inputOpen = fcntl(STDIN_FILENO, F_GETFD) != -1;
    const bool inBackground = inputOpen && isAnotherJobsTerminal(STDIN_FILENO);
    if (inputOpen && !inBackground) {
        input_ = std::make_unique<InputLines>(
            STDIN_FILENO, [this](const std::string& line) { handleLine(line); },
            [] { printError("obx-collect: an over-long input line was ignored."); });
    }
    if (inBackground)
        printError("Collecting in the background: typed commands are off. SIGUSR1 marks a stall; SIGINT, SIGTERM "
                   "or SIGHUP finishes and packages.");
    else
        printError("Collecting. Commands: mark, log PATH, finish, discard. Ctrl-C finishes and packages.");
    for (const auto& line : logLines)
        printError(line);
}

void HeadlessCollection::progressUpdated()
{
    const auto& progress = model_.progress();
    if (exiting_ || !progress || progress->samples <= reportedSamples_)
        return;
    reportedSamples_ = progress->samples;
    const auto elapsed = model_.startedAt() ? OBXTimeText::now() - *model_.startedAt() : std::chrono::milliseconds(0);
    std::fprintf(stderr, "Samples: %lld  Log sources: %lld  Marked stops: %lld  Elapsed: %s\n",
        static_cast<long long>(progress->samples), static_cast<long long>(progress->sources),
        static_cast<long long>(model_.markedStops()), elapsedText(elapsed).c_str());
    if (model_.phase() != CollectorModel::Phase::collecting)
        return;
    const bool enoughSamples = options_.samples && progress->samples >= *options_.samples;
    if (enoughSamples || elapsed >= collectionTimeLimit)
        finish();
}

void HeadlessCollection::phaseUpdated()
{
    const auto previous = std::exchange(shownPhase_, model_.phase());
    if (exiting_)
        return;
    if (shownPhase_ == CollectorModel::Phase::packaging) {
        printError("Packaging\u2026 Ctrl-C is ignored until the package is written.");
    } else if (shownPhase_ == CollectorModel::Phase::complete && model_.archive()) {
        if (options_.collectPrompts && model_.progress())
            printError(model_.progress()->promptStatus);
        std::printf("%s\n", CollectPaths::absolute(*model_.archive()).c_str());
        exitWith(CollectExit::packaged);
    } else if (previous == CollectorModel::Phase::packaging && shownPhase_ == CollectorModel::Phase::collecting) {
        // The controller's sentence follows in this same update; the folder's path comes after it.
        QTimer::singleShot(0, &model_, [this] {
            printCollectionFolder();
            exitWith(CollectExit::packageNotSaved);
        });
        exiting_ = true;
    }
}

void HeadlessCollection::errorUpdated()
{
    const auto& error = model_.error();
    if (!error)
        return;
    printError(*error);
    // No further samples come after a failed one, so nothing is gained by waiting.
    if (*error == CollectorMessages::sampleFailed && !exiting_)
        QTimer::singleShot(0, &model_, [this] { finish(); });
}

void HeadlessCollection::handleLine(const std::string& line)
{
    if (exiting_)
        return;
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    const std::string command = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (command.empty())
        return;
    if (command == "mark") {
        model_.markStop();
    } else if (command == "finish") {
        finish();
    } else if (command == "discard") {
        if (model_.phase() == CollectorModel::Phase::packaging)
            printError("obx-collect: packaging has begun; the collection can no longer be discarded.");
        else {
            model_.discard(QuitAfter::yes);
            // Nothing typed after this counts; the discard's answer ends the command.
            exiting_ = true;
        }
    } else if (command.starts_with("log ") || command.starts_with("log\t")) {
        const auto path = std::string_view(command).substr(command.find_first_not_of(" \t", 3));
        addLog(CollectPaths::absolute(CollectPaths::expandHome(path, OBXDirectories::home())));
    } else {
        printError("obx-collect: unknown command; use mark, log PATH, finish or discard.");
    }
}

void HeadlessCollection::handleSignal(int signalNumber)
{
    if (signalNumber == SIGCONT) {
        if (input_)
            input_->resume();
        return;
    }
    if (exiting_)
        return;
    if (!begun_) {
        if (signalNumber == SIGUSR1) {
            printError("obx-collect: SIGUSR1 ignored: the collection has not begun, so there is no stall to mark.");
            return;
        }
        printError(std::string("obx-collect: stopped by ") + signalName(signalNumber)
            + " before the collection began; nothing was collected.");
        exitWith(CollectExit::stoppedBeforeBegin);
        return;
    }
    if (signalNumber == SIGUSR1)
        model_.markStop();
    else
        finish();
}

void HeadlessCollection::addLog(const std::filesystem::path& log)
{
    // Packaging has taken the collection's last sample; a log now would never reach the package.
    if (model_.phase() != CollectorModel::Phase::collecting) {
        printError("obx-collect: server log not added, packaging has begun: " + log.string());
        return;
    }
    if (const auto refusal = logRefusal(log)) {
        printError(*refusal);
        return;
    }
    desktop_.offer(log);
    model_.addLog();
    desktop_.withdrawOffer();
    addedLogs_.insert(DesktopPaths::serverLogIdentity(log));
    printError("Server log added: " + log.string());
}

std::optional<std::string> HeadlessCollection::logRefusal(const std::filesystem::path& log) const
{
    // A refused log takes none of the session's places.
    if (const auto refusal = DesktopPaths::serverLogRefusal(log))
        return "obx-collect: server log not added, " + *refusal + ": " + log.string();
    // Checked here as the model checks them, so that the model never refuses a log this has announced.
    if (addedLogs_.contains(DesktopPaths::serverLogIdentity(log)))
        return "obx-collect: server log not added, it is already included: " + log.string();
    if (static_cast<std::int64_t>(addedLogs_.size()) >= OBXSession::maximumExtraLogs)
        return "obx-collect: server log not added, four are already included: " + log.string();
    return std::nullopt;
}

void HeadlessCollection::finish()
{
    if (exiting_ || model_.phase() != CollectorModel::Phase::collecting)
        return;
    model_.choosePackage();
    // The console's save panel always answers, so still collecting means the file now exists.
    if (model_.phase() == CollectorModel::Phase::collecting) {
        printCollectionFolder();
        exitWith(CollectExit::existingPackage);
    }
}

void HeadlessCollection::quitReplied(QuitReply reply)
{
    // Only a discard asks for a reply here; it answers stay only when it found nothing to discard.
    if (reply == QuitReply::quit)
        exitWith(CollectExit::discarded);
}

void HeadlessCollection::exitWith(CollectExit status)
{
    exiting_ = true;
    std::fflush(stdout);
    QCoreApplication::exit(static_cast<int>(status));
}

void HeadlessCollection::printCollectionFolder() const
{
    std::error_code error;
    if (!collectionFolder_ || !std::filesystem::is_directory(*collectionFolder_, error))
        return;
    printError("The collection folder was kept with everything collected:");
    std::printf("%s\n", collectionFolder_->c_str());
}
