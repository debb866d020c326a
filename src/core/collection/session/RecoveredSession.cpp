// Reopens an interrupted collection folder as a session, from what its timeline and files show.
#include "core/collection/PackageLayout.hpp"
#include "core/collection/session/FolderLock.hpp"
#include "core/collection/session/Session.hpp"
#include "core/support/Error.hpp"
#include "core/support/SafeIO.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace {

// Rebuilds a session from the folder that an interrupted collection left behind. The folder's name
// gives the identifier, the timeline gives the start time and sample count, and a directory
// listing gives the included files. The folder lock is taken before any of this is read and then
// passes to the session. The result can be packaged but collects no prompts.
constexpr const char* recoveredPromptStatus
    = "Saved prompts and outputs were not collected: the collector ended before packaging.";

struct TimelineFacts {
    std::int64_t completedSamples = 0;
    std::optional<OBXTime> firstRecord;
};

// The timeline is replaced whole at every record, so a killed collector leaves it complete.
TimelineFacts readTimeline(const std::filesystem::path& folder)
{
    TimelineFacts facts;
    const auto content = OBXSafeIO::readTail(
        folder / OBXPackageLayout::collectionTimeline, folder, static_cast<std::int64_t>(2 * OBXSession::appendBound));
    // An unreadable timeline is not an error: the session then has no samples and starts at the
    // present time.
    if (!content)
        return facts;
    std::string_view rest(reinterpret_cast<const char*>(content->data()), content->size());
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto record = OBXJson::parseObject(rest.substr(0, end));
        // A last line without a line break is still read. npos must be handled apart, since npos +
        // 1 wraps to 0 and the loop would never end.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!record)
            continue;
        if (record->contains("sample"))
            ++facts.completedSamples;
        const auto* observedAt = OBXJson::member(*record, "observedAt");
        // Only the first readable time is kept, while sample counting goes on. Three samples and
        // one marker give a count of 3.
        if (facts.firstRecord || !observedAt || !observedAt->is_string())
            continue;
        const auto& text = observedAt->get_ref<const std::string&>();
        facts.firstRecord = OBXTimeText::parseInternetDateTime(text);
        if (!facts.firstRecord)
            facts.firstRecord = OBXTimeText::parseInternetDateTimeWithFraction(text);
    }
    return facts;
}

// The files a package of the folder holds. A write cut short by the end of the collector leaves
// only its hidden temporary file, which is torn and removed.
std::set<std::string> collectedFiles(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        struct stat info { };
        // Links and folders are left out, because lstat reports on the entry itself and only
        // regular files pass.
        if (lstat(entries->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Deleting hidden files relies on the lock that reopen already holds; a running collector
        // could otherwise lose a file it is still writing.
        if (name.starts_with("."))
            unlink(entries->path().c_str());
        else
            files.insert(name);
    }
    return files;
}

} // namespace

std::unique_ptr<OBXSession> OBXSession::reopen(const std::filesystem::path& folder, std::filesystem::path home)
{
    const std::string name = folder.filename().string();
    const std::string_view prefix = OBXPackageLayout::folderPrefix;
    const auto id
        = name.starts_with(prefix) ? OBXUUID::parse(std::string_view(name).substr(prefix.size())) : std::nullopt;
    if (!id)
        throw OBXError::posix(ENOENT, "Not a collection folder");
    UniqueFd lock = OBXFolderLock::acquire(folder);
    if (!lock)
        throw OBXError::posix(EBUSY, "The collection folder is in use");
    const TimelineFacts timeline = readTimeline(folder);
    Reopened reopened { *id, timeline.firstRecord.value_or(OBXTimeText::now()), timeline.completedSamples,
        collectedFiles(folder), std::move(lock) };
    return std::unique_ptr<OBXSession>(new OBXSession(folder, std::move(home), std::move(reopened)));
}

// Prompt collection is off and the key loader yields no key. The lock moves into the session,
// which keeps the folder claimed while it holds it.
OBXSession::OBXSession(const std::filesystem::path& folder, std::filesystem::path home, Reopened reopened)
    : startedAt_(reopened.startedAt)
    , collectPrompts_(false)
    , id_(reopened.id)
    , home_(std::move(home))
    , homeSpellings_(home_.native())
    , root_(folder)
    , samples_(reopened.samples)
    , promptStatus_(recoveredPromptStatus)
    , included_(std::move(reopened.included))
    , keyLoader_([] { return std::optional<OBXSecureBytes>(); })
    , origin_(Origin::recovered)
    , folderLock_(std::move(reopened.lock))
{ }
