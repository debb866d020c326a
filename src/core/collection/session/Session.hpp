// The collection session that both front ends sample, mark and package through the controller.
#pragma once

#include "core/collection/readers/InstalledVersions.hpp"
#include "core/collection/readers/LogEvents.hpp"
#include "core/collection/readers/LogRecordCache.hpp"
#include "core/collection/readers/UsageReport.hpp"
#include "core/collection/session/Progress.hpp"
#include "core/collection/snapshots/ReusableSource.hpp"
#include "core/installations/Installation.hpp"
#include "core/platform/FileStamp.hpp"
#include "core/privacy/HomeSpellings.hpp"
#include "core/support/Bytes.hpp"
#include "core/support/Json.hpp"
#include "core/support/SecureBytes.hpp"
#include "core/support/TimeText.hpp"
#include "core/support/UUID.hpp"
#include "core/support/UniqueFd.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Returns the product's recording key, no value when there is none, or throws.
// Must be safe to call from any thread.
using OBXKeyLoader = std::function<std::optional<OBXSecureBytes>()>;

// The default key loader: the keychain lookup of the prompt store reader.
OBXKeyLoader defaultKeyLoader();

// One collection: its private folder, samples, stall markers, snapshot writers and packaging.
// Synchronous and not thread-safe by itself; the controller gives it actor semantics by calling
// it only through its serial executor.
class OBXSession {
public:
    static constexpr std::int64_t maximumExtraLogs = 4;
    static constexpr std::size_t appendBound = 2'000'000;

    // Creates "Corvantide-OBX-<id>" with 0700 inside `temporaryRoot`. Throws the file system's error.
    OBXSession(bool collectPrompts, std::filesystem::path home, const std::filesystem::path& temporaryRoot,
        OBXKeyLoader keyLoader = defaultKeyLoader(), std::vector<OBXInstallation> installations = {});

    // Reopens a collection folder left by a collector that ended before packaging (killed,
    // crashed, the power lost), as it stands: its package takes no sample of its own, collects no
    // saved prompts, and says in its read-me that it was recovered. Throws OBXError when the folder
    // is held by a running collector or is not a collection folder.
    static std::unique_ptr<OBXSession> reopen(const std::filesystem::path& folder, std::filesystem::path home);

    OBXSession(const OBXSession&) = delete;
    OBXSession& operator=(const OBXSession&) = delete;

    OBXProgress sample();
    void markStop();
    void addServerLog(const std::filesystem::path& log);
    // Adds `log` as addServerLog does, without reading the logs now: for logs known before the
    // first sample, which then reads them with everything else.
    void includeServerLog(const std::filesystem::path& log);
    OBXProgress package(const std::filesystem::path& destination);
    void discard() noexcept;
    OBXProgress progress() const;

    OBXTime startedAt() const noexcept { return startedAt_; }
    bool isRecovered() const noexcept { return origin_ == Origin::recovered; }
    bool collectPrompts() const noexcept { return collectPrompts_; }
    const OBXUUID& id() const noexcept { return id_; }
    const std::filesystem::path& root() const noexcept { return root_; }
    // Observers for the front ends and tests; the manifest reports the same sets.
    const std::set<std::string>& included() const noexcept { return included_; }
    const std::set<std::string>& unavailable() const noexcept { return unavailable_; }
    // The directory of the product's proxy and toolchain logs, "/tmp" unless redirected.
    // For tests and front ends that must not read the machine's real "/tmp" logs.
    void setSystemTemporaryLogs(std::filesystem::path directory) { systemTemporaryLogs_ = std::move(directory); }

private:
    enum class Origin { collected, recovered };
    struct Reopened {
        OBXUUID id;
        OBXTime startedAt;
        std::int64_t samples;
        std::set<std::string> included;
        UniqueFd lock;
    };
    OBXSession(const std::filesystem::path& folder, std::filesystem::path home, Reopened reopened);

    void write(std::string_view data, const std::string& name);
    // The folder's file `name` as the last write left it, when it is `size` bytes long.
    std::optional<Bytes> writtenText(const std::string& name, std::size_t size) const;
    void writeDocument(const Json& document, const std::string& name);
    void appendJSON(const Json& value, const std::string& name);
    static std::string compactJSON(const Json& value);

    void takeSample();
    void markAvailable(const std::string& source, bool available);

    // The snapshot writers, each in its own source file beside this one. They throw only when
    // serialising or writing into the folder fails; unreadable sources go into `unavailable_`.
    void systemSnapshot();
    void metadataSnapshot();
    void usageSnapshot();
    void runtimeSnapshot();
    void launchSnapshot();
    void logSnapshots();
    // What one sample writes, in this order. The sample's timeline line follows them, so a line
    // in the timeline means that every writer of its sample ran to the end.
    using SnapshotWriter = void (OBXSession::*)();
    static constexpr std::array<SnapshotWriter, 4> sampleWriters { &OBXSession::systemSnapshot,
        &OBXSession::metadataSnapshot, &OBXSession::launchSnapshot, &OBXSession::logSnapshots };
    void writeStallSummary(const std::vector<Json>& events, const std::string& marker);
    void collectSavedPrompts();

    void writeManifest();
    void writeReadMe();

    OBXTime startedAt_;
    bool collectPrompts_;
    OBXUUID id_;
    std::filesystem::path home_;
    // Every byte written into the folder passes through these, whatever its writer kept.
    OBXPrivacy::HomeSpellings homeSpellings_;
    std::filesystem::path root_;
    std::int64_t samples_ = 0;
    std::int64_t sourceCount_ = 0;
    std::int64_t promptCount_ = 0;
    std::string promptStatus_ = "Saved prompts and outputs were not requested.";
    std::set<std::string> sessionIDs_;
    std::vector<std::filesystem::path> extraLogs_;
    std::filesystem::path systemTemporaryLogs_ = "/tmp";
    // Per events file, the log's lines already filtered, so that an unchanged tail is not filtered
    // again, and its last coverage, reused without reading while the file stays the same.
    struct LogState {
        OBXLogRecordCache cache;
        std::optional<OBXFileStamp> stamp;
        OBXLogReading reading = OBXLogReading::keywordSummaryOnly;
        OBXLogCoverage coverage;
    };
    std::map<std::string, LogState> logStates_;
    // Per usage report, its lines already converted and the rows of its last reading.
    struct UsageReportState {
        OBXReusableSource source;
        OBXUsageLineCache cache;
        OBXUsageRows rows;
    };
    std::array<UsageReportState, 2> usageReports_;
    std::array<OBXReusableSource, 3> settingsSources_;
    OBXReusableSource runtimeSource_;
    OBXReusableSource launchesSource_;
    // Launch log lines already converted.
    OBXLogRecordCache launchRecordCache_;
    OBXInstalledVersions::Memory installedVersions_;
    std::set<std::string> included_;
    std::set<std::string> unavailable_;
    std::optional<std::string> lastOwnershipSnapshot_;
    std::optional<std::string> lastStallMarker_;
    // Structured lifecycle records by compact text, with their logged times.
    std::map<std::string, std::string, std::less<>> retainedLifecycle_;
    bool lifecycleLimitReached_ = false;
    bool closed_ = false;
    std::vector<OBXInstallation> installations_;
    OBXKeyLoader keyLoader_;
    Origin origin_ = Origin::collected;
    // Held while this object lives, so that recovery never takes a running collection.
    UniqueFd folderLock_;
};
