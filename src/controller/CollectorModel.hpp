// The collector's controller, shared by obx-collector and obx-collect, and what it is given to run.
#pragma once

#include "controller/BackgroundPool.hpp"
#include "controller/DesktopInterface.hpp"
#include "controller/SerialExecutor.hpp"
#include "core/collection/session/Progress.hpp"
#include "core/installations/Installation.hpp"
#include "core/support/TimeText.hpp"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class OBXSession;

// Whether the application waits for the controller's answer to a quit.
enum class QuitAfter { no, yes };

// A sample that completes this long after the collection began packages it.
inline constexpr std::chrono::hours collectionTimeLimit { 12 };
inline constexpr std::chrono::seconds defaultSamplingInterval { 30 };

// Creates the session of one collection; throws when its folder cannot be created.
using SessionFactory
    = std::function<std::shared_ptr<OBXSession>(bool collectPrompts, std::vector<OBXInstallation> installations)>;

// A session for the user's home directory and the temporary directory, with the keychain key loader.
SessionFactory standardSessionFactory();

// Finds the installed copies for the user's home directory; runs on a background thread.
using InstallationDiscovery = std::function<std::vector<OBXInstallation>()>;
// Verifies one copy and returns it with its verification fields; runs on a background thread.
using InstallationVerification = std::function<OBXInstallation(const OBXInstallation&)>;

InstallationDiscovery standardInstallationDiscovery();
InstallationVerification standardInstallationVerification();

// What the controller is given; tests replace any of it.
struct CollectorEnvironment {
    SessionFactory makeSession = standardSessionFactory();
    // Wall-clock time: `startedAt`, the time limit and package names.
    std::function<OBXTime()> clock = OBXTimeText::now;
    // From the end of one sample to the start of the next, on the monotonic clock.
    std::chrono::milliseconds samplingInterval = defaultSamplingInterval;
    // A sample that completes this long after `startedAt` packages the collection.
    std::chrono::milliseconds timeLimit = collectionTimeLimit;
    // The session's actor; a new one when absent.
    std::shared_ptr<SerialExecutor> executor;
    InstallationDiscovery discoverInstallations = standardInstallationDiscovery();
    InstallationVerification verifyInstallation = standardInstallationVerification();
};

// The application's one controller: the phase of the current collection and everything the window
// shows of it. It drives one OBXSession per collection through the serial executor and never waits
// for the session on the event-loop thread. Its state is read and written on that thread only.
class CollectorModel : public QObject {
    Q_OBJECT

public:
    enum class Phase { ready, collecting, packaging, complete };
    Q_ENUM(Phase)

private:
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool showConfirmation READ showConfirmation WRITE setShowConfirmation NOTIFY showConfirmationChanged)
    Q_PROPERTY(bool collectPrompts READ collectPrompts WRITE setCollectPrompts NOTIFY collectPromptsChanged)
    Q_PROPERTY(bool activePromptConsent READ activePromptConsent NOTIFY activePromptConsentChanged)
    Q_PROPERTY(std::optional<std::string> error READ error NOTIFY errorChanged)
    Q_PROPERTY(std::optional<OBXProgress> progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(std::optional<std::filesystem::path> archive READ archive NOTIFY archiveChanged)
    Q_PROPERTY(std::optional<OBXTime> startedAt READ startedAt NOTIFY startedAtChanged)
    Q_PROPERTY(std::int64_t markedStops READ markedStops NOTIFY markedStopsChanged)
    Q_PROPERTY(std::vector<OBXInstallation> installations READ installations NOTIFY installationsChanged)
    Q_PROPERTY(
        std::set<std::string> checkingInstallations READ checkingInstallations NOTIFY checkingInstallationsChanged)
    Q_PROPERTY(bool discoveringInstallations READ discoveringInstallations NOTIFY discoveringInstallationsChanged)
    Q_PROPERTY(bool sampling READ sampling NOTIFY samplingChanged)

public:
    explicit CollectorModel(
        DesktopInterface& desktop, CollectorEnvironment environment = {}, QObject* parent = nullptr);
    ~CollectorModel() override;

    Phase phase() const noexcept { return phase_; }
    bool showConfirmation() const noexcept { return showConfirmation_; }
    bool collectPrompts() const noexcept { return collectPrompts_; }
    bool activePromptConsent() const noexcept { return activePromptConsent_; }
    const std::optional<std::string>& error() const noexcept { return error_; }
    const std::optional<OBXProgress>& progress() const noexcept { return progress_; }
    const std::optional<std::filesystem::path>& archive() const noexcept { return archive_; }
    const std::optional<OBXTime>& startedAt() const noexcept { return startedAt_; }
    std::int64_t markedStops() const noexcept { return markedStops_; }
    const std::vector<OBXInstallation>& installations() const noexcept { return installations_; }
    // The `id` of every copy whose verification is running.
    const std::set<std::string>& checkingInstallations() const noexcept { return checkingInstallations_; }
    // True while the one discovery of this run is running; `installations` is empty meanwhile.
    bool discoveringInstallations() const noexcept { return discoveringInstallations_; }
    // Discovery has been started in this run; it never starts again.
    bool installationsLoaded() const noexcept { return installationsLoaded_; }
    // The sampling loop of the open collection runs; false once a sample failed or packaging began.
    bool sampling() const noexcept { return sampler_ != nullptr; }
    // Where "Package & Quit" and the time limit put the package: Downloads, else the temporary directory.
    std::filesystem::path automaticPackageFolder();

    // Written by the confirmation sheet.
    void setShowConfirmation(bool shown);
    void setCollectPrompts(bool requested);

    void confirm();
    void begin();
    // As begin(), with `serverLogs`, checked as addLog checks a chosen log, read by the first
    // sample with everything else rather than in passes of their own.
    void beginWithServerLogs(const std::vector<std::filesystem::path>& serverLogs);
    void markStop();
    void addLog();
    void choosePackage();
    void finishAutomatically(QuitAfter quitAfter);
    void discard(QuitAfter quitAfter);

    // Finds the installed copies once per run, in the background, then verifies each one.
    void discoverInstallations();
    // Verifies one copy in the background unless its verification is already running; the result
    // replaces the entry with the same `id`.
    void checkInstallation(const OBXInstallation& installation);
    // For quitting: discoveries and verifications not yet started never start; running ones end
    // as their tools are stopped, and no result is shown.
    void dropQueuedBackgroundWork() { background_.dropQueued(); }
    // A problem the window met beside the collection, such as a report that could not be shown.
    void showWindowError(std::optional<std::string> sentence) { setError(std::move(sentence)); }

signals:
    void phaseChanged();
    void showConfirmationChanged();
    void collectPromptsChanged();
    void activePromptConsentChanged();
    void errorChanged();
    void progressChanged();
    void archiveChanged();
    void startedAtChanged();
    void markedStopsChanged();
    void installationsChanged();
    void checkingInstallationsChanged();
    void discoveringInstallationsChanged();
    void samplingChanged();

private:
    struct SamplingTask;

    void finish(const std::filesystem::path& destination, QuitAfter quitAfter);
    // Whether the open collection takes `log`; shows why not when it does not.
    bool acceptLog(const std::filesystem::path& log);
    // A session is open, collecting, and not being discarded before a quit.
    bool isCollecting() const noexcept;
    void endDiscardedCollection();
    std::string packageName() const;

    void startSampling(std::shared_ptr<OBXSession> session);
    void takeSample(const std::weak_ptr<SamplingTask>& task);
    void sampleFinished(const std::weak_ptr<SamplingTask>& task, Outcome<OBXProgress> outcome);
    void cancelSampling();
    void answerIgnoredQuit(QuitAfter quitAfter);
    void replyIfAsked(QuitAfter quitAfter, QuitReply reply);

    void setPhase(Phase phase);
    void setActivePromptConsent(bool active);
    void setError(std::optional<std::string> error);
    void setProgress(std::optional<OBXProgress> progress);
    void setArchive(std::optional<std::filesystem::path> archive);
    void setStartedAt(std::optional<OBXTime> startedAt);
    void setMarkedStops(std::int64_t markedStops);
    void setInstallations(std::vector<OBXInstallation> installations);
    void setDiscoveringInstallations(bool discovering);
    void installationVerified(const std::string& id, Outcome<OBXInstallation> outcome);

    DesktopInterface& desktop_;
    CollectorEnvironment environment_;

    Phase phase_ = Phase::ready;
    bool showConfirmation_ = false;
    bool collectPrompts_ = false;
    bool activePromptConsent_ = false;
    std::optional<std::string> error_;
    std::optional<OBXProgress> progress_;
    std::optional<std::filesystem::path> archive_;
    std::optional<OBXTime> startedAt_;
    std::int64_t markedStops_ = 0;
    std::vector<OBXInstallation> installations_;
    std::set<std::string> checkingInstallations_;
    bool discoveringInstallations_ = false;
    bool installationsLoaded_ = false;
    std::shared_ptr<OBXSession> session_;
    std::shared_ptr<SamplingTask> sampler_;
    bool discardingBeforeQuit_ = false;
    // The server logs handed to the open session, by their resolved path.
    std::set<std::filesystem::path> addedLogs_;
    // Declared last, so that it is destroyed first: it waits for running jobs, whose results the
    // receiver's guard then drops.
    BackgroundPool background_;
};
