// The session's folder, samples, stop markers, server logs and discard, and every write into its folder.
#include "core/collection/session/Session.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/session/FolderLock.hpp"
#include "core/privacy/PromptReader.hpp"
#include "core/support/Error.hpp"
#include "core/support/JsonLines.hpp"
#include "core/support/SafeIO.hpp"
#include "core/support/TimeZone.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace {

constexpr const char* timelineName = OBXPackageLayout::collectionTimeline;

// Creates `directory` and every missing folder above it, each 0700; folders that already exist
// are left as they are.
void createPrivateDirectory(const std::filesystem::path& directory, bool mustBeNew)
{
    if (const auto parent = directory.parent_path(); !parent.empty() && parent != directory) {
        struct stat info { };
        if (stat(parent.c_str(), &info) != 0)
            createPrivateDirectory(parent, false);
    }
    if (mkdir(directory.c_str(), 0700) != 0) {
        if (!mustBeNew && errno == EEXIST)
            return;
        throw OBXError::posix(errno, "Could not create the collection folder");
    }
    // mkdir honours the umask; the folder must be exactly 0700.
    if (chmod(directory.c_str(), 0700) != 0)
        throw OBXError::posix(errno, "Could not protect the collection folder");
}

} // namespace

OBXKeyLoader defaultKeyLoader()
{
    return [] { return OBXPromptReader::existingKey(); };
}

OBXSession::OBXSession(bool collectPrompts, std::filesystem::path home, const std::filesystem::path& temporaryRoot,
    OBXKeyLoader keyLoader, std::vector<OBXInstallation> installations)
    : startedAt_(OBXTimeText::now())
    , collectPrompts_(collectPrompts)
    , id_(OBXUUID::random())
    , home_(std::move(home))
    , homeSpellings_(home_.native())
    , root_(temporaryRoot / (OBXPackageLayout::folderPrefix + id_.text()))
    , installations_(std::move(installations))
    , keyLoader_(std::move(keyLoader))
{
    try {
        createPrivateDirectory(root_, true);
    } catch (const std::filesystem::filesystem_error& error) {
        throw OBXError::posix(error.code().value(), "Could not create the collection folder");
    }
    folderLock_ = OBXFolderLock::acquire(root_);
    if (collectPrompts_)
        promptStatus_
            = "Saved prompt/output records will be checked when packaging. Recording preferences are unchanged.";
}

OBXProgress OBXSession::sample()
{
    if (closed_)
        throw OBXError::userCancelled();
    takeSample();
    return progress();
}

void OBXSession::takeSample()
{
    ++samples_;
    for (const SnapshotWriter writer : sampleWriters)
        (this->*writer)();
    const OBXTime now = OBXTimeText::now();
    appendJSON(Json { { "observedAt", OBXTimeText::iso8601(now) }, { "sample", samples_ },
                   { "utcOffsetSeconds", OBXTimeZone::utcOffsetSeconds(now) } },
        timelineName);
}

void OBXSession::markStop()
{
    if (closed_)
        return;
    const OBXTime now = OBXTimeText::now();
    const std::string observedAt = OBXTimeText::iso8601Milliseconds(now);
    appendJSON(Json { { "event", "user_marked_stop" }, { "observedAt", observedAt },
                   { "utcOffsetSeconds", OBXTimeZone::utcOffsetSeconds(now) } },
        timelineName);
    lastStallMarker_ = observedAt;
    takeSample();
}

void OBXSession::addServerLog(const std::filesystem::path& log)
{
    if (closed_)
        return;
    includeServerLog(log);
    logSnapshots();
}

void OBXSession::includeServerLog(const std::filesystem::path& log)
{
    if (!closed_ && static_cast<std::int64_t>(extraLogs_.size()) < maximumExtraLogs)
        extraLogs_.push_back(log);
}

void OBXSession::discard() noexcept
{
    closed_ = true;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

OBXProgress OBXSession::progress() const
{
    return { samples_, sourceCount_, promptCount_, promptStatus_ };
}

void OBXSession::write(std::string_view data, const std::string& name)
{
    // Most writes hold no spelling and are written as they are, without a copy.
    if (homeSpellings_.leavesUnchanged(data))
        OBXSafeIO::write(data, root_ / name);
    else
        OBXSafeIO::write(homeSpellings_.redacted(data), root_ / name);
    included_.insert(name);
}

std::optional<Bytes> OBXSession::writtenText(const std::string& name, std::size_t size) const
{
    // One byte more than asked for tells a longer file apart.
    auto text = OBXSafeIO::readTail(root_ / name, root_, static_cast<std::int64_t>(size) + 1);
    if (!text || text->size() != size)
        return std::nullopt;
    return text;
}

void OBXSession::writeDocument(const Json& document, const std::string& name)
{
    write(OBXSafeIO::json(document), name);
}

void OBXSession::appendJSON(const Json& value, const std::string& name)
{
    if (auto content = OBXJsonLines::appended(root_ / name, root_, value, appendBound))
        write(*content, name);
}

std::string OBXSession::compactJSON(const Json& value)
{
    return OBXJson::compact(value);
}

void OBXSession::markAvailable(const std::string& source, bool available)
{
    if (available)
        unavailable_.erase(source);
    else
        unavailable_.insert(source);
}
