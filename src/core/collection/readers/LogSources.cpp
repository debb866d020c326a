// Chooses the engine logs of each directory and lists every log a run reads, in its fixed order.
#include "core/collection/readers/LogSources.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/ProductFiles.hpp"

#include <algorithm>
#include <functional>
#include <system_error>

namespace {

// Compares the text after the name's last dot, case included, so "a.log.1" is judged by "1" and
// does not pass.
bool hasLogExtension(const std::string& name)
{
    // `extension()` counts a leading dot as part of the stem, so ".log" itself has none.
    const std::string extension = std::filesystem::path(name).extension().string();
    // The empty check has to come first: `substr(1)` of an empty view throws std::out_of_range.
    return !extension.empty() && std::string_view(extension).substr(1) == OBXProductFiles::engineLogExtension;
}

} // namespace

void OBXEngineLogSelection::offer(std::string name)
{
    // Tested before the extension, so a lifecycle log needs no particular extension and never uses
    // up one of the `maximumEngineLogs` places.
    if (name == OBXProductFiles::lifecycleLog || name == OBXProductFiles::previousLifecycleLog) {
        lifecycleLogs_.push_back(std::move(name));
        return;
    }
    if (!hasLogExtension(name))
        return;
    // `engineLogs_` stays in descending order, which this search with `std::greater` depends on.
    // With d.log, c.log, b.log and a.log held, e.log goes in at the front and a.log falls off the
    // end.
    const auto position = std::lower_bound(engineLogs_.begin(), engineLogs_.end(), name, std::greater<>());
    engineLogs_.insert(position, std::move(name));
    // The list briefly holds one name too many; a name that sorts below the four held is put last
    // and removed again at once.
    if (engineLogs_.size() > maximumEngineLogs)
        engineLogs_.pop_back();
}

std::vector<std::string> OBXEngineLogSelection::names() const
{
    // Works on a copy because the method is const. Directory entries arrive in no particular
    // order, so the sort makes the result the same whatever order they were offered in.
    std::vector<std::string> names = lifecycleLogs_;
    std::sort(names.begin(), names.end());
    names.insert(names.end(), engineLogs_.begin(), engineLogs_.end());
    return names;
}

namespace OBXLogSources {
namespace {

// The engine logs of one directory; a directory that cannot be listed contributes none.
std::vector<std::string> engineLogNames(const std::filesystem::path& directory)
{
    OBXEngineLogSelection selection;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        selection.offer(entries->path().filename().string());
    // A failure partway through the listing also ends the loop, and the names offered until then
    // are dropped rather than returned as a partial choice.
    if (error)
        return {};
    return selection.names();
}

bool sameFile(const std::filesystem::path& left, const std::filesystem::path& right)
{
    // Compares path text without touching the disk: "/a/./b" equals "/a/b", but a symbolic link
    // and its target stay different.
    return left.lexically_normal() == right.lexically_normal();
}

} // namespace

std::string positionalEventsName(std::size_t position)
{
    // Position 2 gives "source-2-events.jsonl".
    return OBXPackageLayout::positionalEventsPrefix + std::to_string(position) + OBXPackageLayout::eventsSuffix;
}

std::vector<OBXLogSource> list(const std::filesystem::path& home, const std::filesystem::path& systemTemporaryLogs,
    const std::vector<std::filesystem::path>& extraLogs)
{
    std::vector<OBXLogSource> sources;
    // Takes just the file name from the fixed path; its directory is replaced by
    // `systemTemporaryLogs`.
    const auto temporaryLog = [&](std::string_view fixedPath, std::string eventsName) {
        sources.push_back({ systemTemporaryLogs / std::filesystem::path(fixedPath).filename(), systemTemporaryLogs,
            std::move(eventsName), OBXLogReading::keywordSummaryOnly });
    };
    // These two entries must stay first and stay two in number, because the search for lifecycle
    // files below skips them with `sources.begin() + 2`.
    temporaryLog(OBXProductFiles::builtinProxyLog, OBXPackageLayout::builtinProxyEvents);
    temporaryLog(OBXProductFiles::toolchainLog, OBXPackageLayout::toolchainEvents);

    for (const auto relativeDirectory : OBXProductFiles::engineLogDirectories) {
        const auto directory = home / relativeDirectory;
        // `sources.size()` is read before the entry is added, so it is the entry's own index. The
        // first engine log therefore gets position 2.
        for (const auto& name : engineLogNames(directory))
            sources.push_back(
                { directory / name, home, positionalEventsName(sources.size()), OBXLogReading::lifecycleFirst });
    }
    // The stream diagnostics are listed whether or not they exist; nothing here looks for them on
    // disk.
    sources.push_back({ home / OBXProductFiles::guiStreamDiagnostics, home, OBXPackageLayout::guiStreamEvents,
        OBXLogReading::lifecycleFirst });
    sources.push_back({ home / OBXProductFiles::cliStreamDiagnostics, home, OBXPackageLayout::cliStreamEvents,
        OBXLogReading::lifecycleFirst });

    // Taken before the extra logs are added, so that an extra log is compared with the files found
    // above and not with other extra logs.
    const auto lifecycleSources = sources.size();
    for (const auto& log : extraLogs) {
        // A server log that is one of the lifecycle files found above is read like that file.
        const bool isLifecycleFile
            = std::any_of(sources.begin() + 2, sources.begin() + static_cast<std::ptrdiff_t>(lifecycleSources),
                [&](const OBXLogSource& source) { return sameFile(source.file, log); });
        // An extra log that repeats a file from above still gets its own entry and events name.
        sources.push_back({ log, log.parent_path(), positionalEventsName(sources.size()),
            isLifecycleFile ? OBXLogReading::lifecycleFirst : OBXLogReading::keywordSummaryOnly });
    }
    return sources;
}

} // namespace OBXLogSources
