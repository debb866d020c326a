// The controller's collection phases, sampling loop, server logs, packaging, discard and installed copies.
#include "controller/CollectorModel.hpp"

#include "controller/CollectorMessages.hpp"
#include "controller/DesktopPaths.hpp"
#include "controller/PackageName.hpp"
#include "core/collection/session/Session.hpp"
#include "core/installations/InstallationScanner.hpp"
#include "core/platform/Directories.hpp"

#include <algorithm>
#include <utility>

// The state of one sampling loop. Cancelling it drops the result of a sample already running and
// stops the wait before the next one.
struct CollectorModel::SamplingTask {
    explicit SamplingTask(std::shared_ptr<OBXSession> sampled)
        : session(std::move(sampled))
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
    }

    std::shared_ptr<OBXSession> session;
    QTimer timer;
    bool cancelled = false;
};

SessionFactory standardSessionFactory()
{
    return [](bool collectPrompts, std::vector<OBXInstallation> installations) {
        return std::make_shared<OBXSession>(collectPrompts, OBXDirectories::home(), OBXDirectories::temporary(),
            defaultKeyLoader(), std::move(installations));
    };
}

InstallationDiscovery standardInstallationDiscovery()
{
    return [] { return OBXInstallationScanner::discover(OBXDirectories::home()); };
}

InstallationVerification standardInstallationVerification()
{
    return [](const OBXInstallation& installation) { return OBXInstallationScanner::verify(installation); };
}

CollectorModel::CollectorModel(DesktopInterface& desktop, CollectorEnvironment environment, QObject* parent)
    : QObject(parent)
    , desktop_(desktop)
    , environment_(std::move(environment))
{
    if (!environment_.executor)
        environment_.executor = std::make_shared<SerialExecutor>();
}

// Releasing the session leaves its folder in place: nothing collected is lost.
CollectorModel::~CollectorModel()
{
    cancelSampling();
}

void CollectorModel::setShowConfirmation(bool shown)
{
    showConfirmation_ = shown;
    emit showConfirmationChanged();
}

void CollectorModel::setCollectPrompts(bool requested)
{
    collectPrompts_ = requested;
    emit collectPromptsChanged();
}

void CollectorModel::confirm()
{
    setCollectPrompts(false);
    setError(std::nullopt);
    setShowConfirmation(true);
}

void CollectorModel::begin()
{
    beginWithServerLogs({});
}

void CollectorModel::beginWithServerLogs(const std::vector<std::filesystem::path>& serverLogs)
{
    // Only the ready and complete screens offer "Begin"; a second session must never replace an open one.
    if (phase_ == Phase::collecting || phase_ == Phase::packaging)
        return;
    const bool requested = collectPrompts_;
    setCollectPrompts(false);
    setShowConfirmation(false);

    std::shared_ptr<OBXSession> session;
    try {
        session = environment_.makeSession(requested, installations_);
    } catch (...) {
        // Every failure to create the folder shows the same sentence below.
    }
    if (!session) {
        setError(CollectorMessages::folderNotCreated);
        return;
    }

    session_ = session;
    addedLogs_.clear();
    setActivePromptConsent(requested);
    setStartedAt(environment_.clock());
    setArchive(std::nullopt);
    setMarkedStops(0);
    setProgress(std::nullopt);
    setPhase(Phase::collecting);
    setError(std::nullopt);
    // The session is not yet shared with the executor.
    for (const auto& log : serverLogs) {
        if (acceptLog(log))
            session->includeServerLog(log);
    }
    startSampling(std::move(session));
}

void CollectorModel::markStop()
{
    if (!isCollecting())
        return;
    setMarkedStops(markedStops_ + 1);
    // The count stands even when the session cannot record the marker.
    environment_.executor->run(
        this, [session = session_] { session->markStop(); }, [](Outcome<std::monostate>) {});
}

void CollectorModel::addLog()
{
    if (!isCollecting())
        return;
    const OpenPanelRequest request {
        "Add a server log",
        "Only event metadata is collected from this log; raw lines and prompt text are excluded.",
        { PanelContentType::plainText, PanelContentType::data },
    };
    const auto chosen = desktop_.runOpenPanel(request);
    // The modal panel lets queued results run; the collection may have ended meanwhile.
    if (!chosen || !isCollecting())
        return;
    if (!acceptLog(*chosen))
        return;
    auto session = session_;
    environment_.executor->run(
        this,
        [session, log = *chosen] {
            session->addServerLog(log);
            return session->progress();
        },
        [this, session](Outcome<OBXProgress> outcome) {
            // Counters of a collection that was discarded since must not show under a newer one.
            if (session != session_)
                return;
            if (outcome.succeeded())
                setProgress(std::move(outcome.value));
            else
                setError(CollectorMessages::logUnreadable);
        });
}

bool CollectorModel::acceptLog(const std::filesystem::path& log)
{
    // Checked as obx-collect checks them: a refused log takes none of the session's places.
    if (const auto refusal = DesktopPaths::serverLogRefusal(log)) {
        setError(CollectorMessages::logRefused + *refusal + ".");
        return false;
    }
    auto resolved = DesktopPaths::serverLogIdentity(log);
    if (addedLogs_.contains(resolved)) {
        setError(CollectorMessages::logAlreadyIncluded);
        return false;
    }
    if (static_cast<std::int64_t>(addedLogs_.size()) >= OBXSession::maximumExtraLogs) {
        setError(CollectorMessages::logsFull);
        return false;
    }
    addedLogs_.insert(std::move(resolved));
    return true;
}

void CollectorModel::choosePackage()
{
    if (!isCollecting())
        return;
    const SavePanelRequest request {
        "Save diagnostic package",
        PanelContentType::diagnosticPackage,
        packageName(),
        desktop_.downloadsDirectory(),
    };
    const auto chosen = desktop_.runSavePanel(request);
    if (!chosen || !isCollecting())
        return;
    // Never replace a package, even one the panel already offered to overwrite.
    if (desktop_.fileExists(*chosen)) {
        setError(CollectorMessages::existingPackage);
        return;
    }
    finish(*chosen, QuitAfter::no);
}

std::filesystem::path CollectorModel::automaticPackageFolder()
{
    return desktop_.downloadsDirectory().value_or(OBXDirectories::temporary());
}

void CollectorModel::finishAutomatically(QuitAfter quitAfter)
{
    finish(automaticPackageFolder() / packageName(), quitAfter);
}

void CollectorModel::finish(const std::filesystem::path& destination, QuitAfter quitAfter)
{
    // A quit alert runs a nested event loop, so the collection may have moved on while it was open.
    if (!isCollecting()) {
        answerIgnoredQuit(quitAfter);
        return;
    }
    cancelSampling();
    setPhase(Phase::packaging);
    setError(std::nullopt);
    auto session = session_;
    environment_.executor->run(
        this, [session, destination] { return session->package(destination); },
        [this, destination, quitAfter](Outcome<OBXProgress> outcome) {
            if (!outcome.succeeded()) {
                // The session stays open with its folder; no sampling resumes until the user acts.
                setPhase(Phase::collecting);
                setError(CollectorMessages::packageNotSaved);
                replyIfAsked(quitAfter, QuitReply::stay);
                return;
            }
            setProgress(std::move(outcome.value));
            setArchive(destination);
            setPhase(Phase::complete);
            session_.reset();
            setActivePromptConsent(false);
            setCollectPrompts(false);
            replyIfAsked(quitAfter, QuitReply::quit);
        });
}

void CollectorModel::discard(QuitAfter quitAfter)
{
    // Nothing leaves packaging but the end of packaging, and an ended collection has nothing to drop.
    // The application may still be waiting on this call, so it gets its answer.
    if (!isCollecting()) {
        answerIgnoredQuit(quitAfter);
        return;
    }
    cancelSampling();
    if (quitAfter == QuitAfter::yes) {
        // The collecting screen stays until the folder is gone: a "Begin" shown earlier would start a
        // collection that the quit then cuts short.
        discardingBeforeQuit_ = true;
        environment_.executor->run(
            this, [session = session_] { session->discard(); },
            [this](Outcome<std::monostate>) {
                discardingBeforeQuit_ = false;
                endDiscardedCollection();
                replyIfAsked(QuitAfter::yes, QuitReply::quit);
            });
        return;
    }
    auto session = session_;
    endDiscardedCollection();
    environment_.executor->run(
        this, [session] { session->discard(); }, [](Outcome<std::monostate>) {});
}

void CollectorModel::endDiscardedCollection()
{
    session_.reset();
    setCollectPrompts(false);
    setActivePromptConsent(false);
    setPhase(Phase::ready);
    setProgress(std::nullopt);
    setStartedAt(std::nullopt);
}

void CollectorModel::discoverInstallations()
{
    if (installationsLoaded_)
        return;
    installationsLoaded_ = true;
    setDiscoveringInstallations(true);
    background_.run(
        this, [discover = environment_.discoverInstallations] { return discover(); },
        [this](Outcome<std::vector<OBXInstallation>> outcome) {
            setInstallations(std::move(outcome.value).value_or(std::vector<OBXInstallation> {}));
            setDiscoveringInstallations(false);
            // Every copy found is verified at once, in parallel.
            const auto found = installations_;
            for (const OBXInstallation& installation : found)
                checkInstallation(installation);
        });
}

void CollectorModel::checkInstallation(const OBXInstallation& installation)
{
    if (!checkingInstallations_.insert(installation.id()).second)
        return;
    emit checkingInstallationsChanged();
    background_.run(
        this, [verify = environment_.verifyInstallation, installation] { return verify(installation); },
        [this, id = installation.id()](
            Outcome<OBXInstallation> outcome) { installationVerified(id, std::move(outcome)); });
}

// Looked up again by `id` after the wait, so that results finishing in any order land in their own rows.
void CollectorModel::installationVerified(const std::string& id, Outcome<OBXInstallation> outcome)
{
    if (outcome.succeeded()) {
        const auto entry = std::find_if(installations_.begin(), installations_.end(),
            [&](const OBXInstallation& listed) { return listed.id() == outcome.value->id(); });
        if (entry != installations_.end()) {
            *entry = std::move(*outcome.value);
            emit installationsChanged();
        }
    }
    checkingInstallations_.erase(id);
    emit checkingInstallationsChanged();
}

std::string CollectorModel::packageName() const
{
    return OBXPackageName::make(environment_.clock());
}

void CollectorModel::startSampling(std::shared_ptr<OBXSession> session)
{
    sampler_ = std::make_shared<SamplingTask>(std::move(session));
    std::weak_ptr<SamplingTask> task = sampler_;
    connect(&sampler_->timer, &QTimer::timeout, this, [this, task] { takeSample(task); });
    emit samplingChanged();
    takeSample(task);
}

void CollectorModel::takeSample(const std::weak_ptr<SamplingTask>& task)
{
    const auto running = task.lock();
    if (!running || running->cancelled)
        return;
    environment_.executor->run(
        this, [session = running->session] { return session->sample(); },
        [this, task](Outcome<OBXProgress> outcome) { sampleFinished(task, std::move(outcome)); });
}

void CollectorModel::sampleFinished(const std::weak_ptr<SamplingTask>& task, Outcome<OBXProgress> outcome)
{
    const auto running = task.lock();
    if (!running || running->cancelled)
        return;
    if (!outcome.succeeded()) {
        // Sampling ends for this collection, and with it the time limit.
        cancelSampling();
        setError(CollectorMessages::sampleFailed);
        return;
    }
    setProgress(std::move(outcome.value));
    // An observer of the new counters may have ended the collection.
    if (running->cancelled)
        return;
    if (startedAt_ && environment_.clock() - *startedAt_ >= environment_.timeLimit) {
        finishAutomatically(QuitAfter::no);
        return;
    }
    running->timer.start(environment_.samplingInterval);
}

void CollectorModel::cancelSampling()
{
    if (!sampler_)
        return;
    sampler_->cancelled = true;
    sampler_->timer.stop();
    sampler_.reset();
    emit samplingChanged();
}

bool CollectorModel::isCollecting() const noexcept
{
    return session_ && phase_ == Phase::collecting && !discardingBeforeQuit_;
}

void CollectorModel::answerIgnoredQuit(QuitAfter quitAfter)
{
    // Like every other answer, it arrives after the caller has deferred the quit.
    if (quitAfter == QuitAfter::yes)
        QTimer::singleShot(0, this, [this] { desktop_.replyToPendingQuit(QuitReply::stay); });
}

void CollectorModel::replyIfAsked(QuitAfter quitAfter, QuitReply reply)
{
    if (quitAfter == QuitAfter::yes)
        desktop_.replyToPendingQuit(reply);
}

void CollectorModel::setPhase(Phase phase)
{
    phase_ = phase;
    emit phaseChanged();
}

void CollectorModel::setActivePromptConsent(bool active)
{
    activePromptConsent_ = active;
    emit activePromptConsentChanged();
}

void CollectorModel::setError(std::optional<std::string> error)
{
    error_ = std::move(error);
    emit errorChanged();
}

void CollectorModel::setProgress(std::optional<OBXProgress> progress)
{
    progress_ = std::move(progress);
    emit progressChanged();
}

void CollectorModel::setArchive(std::optional<std::filesystem::path> archive)
{
    archive_ = std::move(archive);
    emit archiveChanged();
}

void CollectorModel::setStartedAt(std::optional<OBXTime> startedAt)
{
    startedAt_ = startedAt;
    emit startedAtChanged();
}

void CollectorModel::setMarkedStops(std::int64_t markedStops)
{
    markedStops_ = markedStops;
    emit markedStopsChanged();
}

void CollectorModel::setInstallations(std::vector<OBXInstallation> installations)
{
    installations_ = std::move(installations);
    emit installationsChanged();
}

void CollectorModel::setDiscoveringInstallations(bool discovering)
{
    discoveringInstallations_ = discovering;
    emit discoveringInstallationsChanged();
}
