// The session's packaging: the manifest, the read-me and the archive of the collection folder.
#include "core/collection/PackageLayout.hpp"
#include "core/collection/session/Release.hpp"
#include "core/collection/session/Session.hpp"
#include "core/collection/session/Settings.hpp"
#include "core/support/Error.hpp"
#include "core/support/TimeZone.hpp"
#include "core/support/Zip.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace {

// Turns a collection folder into one archive and then deletes the folder. The package method
// finishes collecting, writes the manifest and the read-me into the folder, archives it, and
// closes the session only once the archive exists. That order matters because both texts copy the
// session's counters and statuses as they stand. A failure before the archive is complete leaves
// the session open and its folder in place, so packaging can be tried again with another
// destination.
bool somethingExistsAt(const std::filesystem::path& path)
{
    struct stat info { };
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // something at the destination.
    return lstat(path.c_str(), &info) == 0;
}

constexpr const char* recoveredLine
    = "This package was recovered from a collection whose collector ended before packaging: it holds every "
      "sample completed until then and no final sample.";

// Shared by the two refusals that another save location may cure: a destination inside the
// collection folder and a failed archive. An occupied name has its own code, 2.
OBXError packageNotCreated()
{
    return OBXError(
        OBXError::packagingDomain, 3, "The diagnostic package could not be created. Try another save location.");
}

// A package inside the collection folder would be removed with the folder.
bool isInside(const std::filesystem::path& destination, const std::filesystem::path& folder)
{
    std::error_code error;
    // The destination normally does not exist yet, which weakly_canonical allows. Resolving links
    // in both paths keeps two spellings of one folder from looking like different places.
    const auto place = std::filesystem::weakly_canonical(std::filesystem::absolute(destination, error), error);
    const auto root = std::filesystem::weakly_canonical(folder, error);
    const auto relative = place.lexically_relative(root);
    // With the folder /a/b, the destination /a/b/x gives "x" and is inside, while /a/bc/x gives
    // "../bc/x" and is not, although the names begin alike. The folder itself gives "." and counts
    // as inside.
    return !relative.empty() && *relative.begin() != "..";
}

Json sortedArray(std::set<std::string> names)
{
    // std::set orders by byte value, which is the character-code order the manifest promises.
    return Json(std::vector<std::string>(names.begin(), names.end()));
}

} // namespace

OBXProgress OBXSession::package(const std::filesystem::path& destination)
{
    if (closed_)
        throw OBXError::userCancelled();
    // Tested before the final sample, so a refused destination adds nothing to the collection.
    if (isInside(destination, root_))
        throw packageNotCreated();
    // A recovered collection holds what was collected before its collector ended, nothing later.
    if (!isRecovered()) {
        // The final sample and the prompts come before the manifest, which records the sample
        // count, the prompt count and the included files. When a live session is packaged again
        // after a failure, it takes another sample and rewrites both texts.
        takeSample();
        if (collectPrompts_)
            collectSavedPrompts();
    }
    writeManifest();
    writeReadMe();

    if (somethingExistsAt(destination))
        throw OBXError(OBXError::packagingDomain, 2, "A file already exists at that location. Choose a new name.");
    // The archiver removes only a file it created itself; a file that appeared at the
    // destination after the check above belongs to someone else and stays.
    if (!OBXZip::archiveFolder(root_, destination))
        throw packageNotCreated();
    // Set only after the archive succeeded. From here a further call throws the cancelled error
    // instead of working on a folder that has been removed.
    closed_ = true;
    std::error_code ignored;
    // The archive is complete by now, so a folder that cannot be removed does not turn the result
    // into a failure.
    std::filesystem::remove_all(root_, ignored);
    return progress();
}

void OBXSession::writeManifest()
{
    // One reading serves both the end time and the UTC offset, so they agree even around a clock
    // change. For a recovered collection this is the time of packaging, not the time its collector
    // ended.
    const OBXTime now = OBXTimeText::now();
    // The manifest lists itself and the read-me before either is written, so both names are added
    // by hand to a copy. Being a set, it holds a name once even if it was already included.
    std::set<std::string> includedFiles = included_;
    includedFiles.insert(OBXPackageLayout::manifest);
    includedFiles.insert(OBXPackageLayout::readMe);
    const Json manifest {
        { "schemaVersion", 2 },
        { "utilityVersion", OBXRelease::version() },
        { "utilityBuild", OBXRelease::build() },
        { "collectionID", id_.text() },
        { "startedAt", OBXTimeText::iso8601(startedAt_) },
        { "endedAt", OBXTimeText::iso8601(now) },
        { "timezone", OBXTimeZone::currentIdentifier() },
        { "utcOffsetSeconds", OBXTimeZone::utcOffsetSeconds(now) },
        { "collectPromptsConsent", collectPrompts_ },
        { "consentPersisted", false },
        { "corvantideSettingsChanged", false },
        { "format", "cvdiag" },
        { "container", "ZIP" },
        { "sharingContact", OBXSettings::supportContact() },
        { "promptRecordCount", promptCount_ },
        { "promptStatus", promptStatus_ },
        { "samples", samples_ },
        { "includedFiles", sortedArray(std::move(includedFiles)) },
        { "unavailableSources", sortedArray(unavailable_) },
        { "limits",
            { { "recentMetadataHours", OBXPackageLayout::recentMetadataHours },
                { "metadataRowsPerStore", OBXPackageLayout::metadataRowsPerStore },
                { "promptRecords", OBXPackageLayout::promptRecords },
                { "promptBodyCharactersPerSide", OBXPackageLayout::promptBodyCharactersPerSide },
                { "logTailBytesPerFile", OBXPackageLayout::logTailBytesPerFile } } },
        { "privacy",
            Json::array({ "No automatic upload", "No provider credentials or raw configuration files",
                "Raw logs are replaced with event metadata", "Binary attachments omitted",
                "Missing/expired prompt records cannot be reconstructed" }) },
        { "evidenceBoundary",
            "Engine log events record observed markers. Missing markers do not prove a wait ended or that an "
            "approval reached Xcode. Legacy log classifications are keyword based." },
    };
    writeDocument(manifest, OBXPackageLayout::manifest);
}

void OBXSession::writeReadMe()
{
    namespace layout = OBXPackageLayout;
    const auto file = [](const char* name) { return std::string(name) + ": "; };
    const std::string lines[] = {
        "Corvantide Obrexa Collector \u2014 " + OBXRelease::version() + " (" + OBXRelease::build() + ")",
        "",
        "This .cvdiag package was created locally. Nothing was uploaded automatically.",
        isRecovered() ? recoveredLine : "",
        "For sharing instructions, contact " + OBXSettings::supportContact() + ".",
        std::string("Prompt/output collection: ") + (collectPrompts_ ? "requested for this collection only" : "OFF")
            + ".",
        "Saved prompt records included: " + std::to_string(promptCount_) + ". " + promptStatus_,
        "",
        file(layout::systemDocument) + "clock/timezone, OS/hardware facts and installed app/Xcode versions.",
        std::string(layout::processes) + " and " + file(layout::listeners)
            + "relevant executable names/PIDs/listeners; no command arguments or environments.",
        file(layout::selection) + "allowlisted routing/model-limit metadata; credentials omitted.",
        file(layout::sessionMetadata) + "recent bounded usage metadata, not a complete failure log.",
        "*" + file(layout::eventsSuffix) + "content-free keyword/numeric summaries, not raw log lines.",
        file(layout::collectionTimeline) + "collection samples and any marked stall times.",
        file(layout::agentLifecycle)
            + "correlated proxy streams, approval events and tool starts/finishes when available.",
        file(layout::stallSummary) + "observed waits at the last marker. Check " + layout::logCoverage
            + " for incomplete evidence.",
        file(layout::ownershipTimeline) + "observed changes in process and listener ownership.",
        file(layout::promptOutput)
            + "only present after explicit consent and when eligible saved records were available.",
        "",
        std::string("Limits, unavailable sources and privacy choices are in ") + layout::manifest + ".",
        "Missing sources or zero records are not evidence of an error-free session.",
        "Collection does not change Corvantide settings, enable recording, restart services or send model requests.",
        "Review the package before sharing. Opted-in prompts/outputs can contain private project content.",
    };
    std::string text;
    for (const auto& line : lines) {
        // The recovery line is the one line that may be left out.
        if (&line == &lines[3] && line.empty())
            continue;
        // The break goes before each line but the first, so the skipped line leaves no gap and the
        // text ends without a line break.
        if (&line != &lines[0])
            text += '\n';
        text += line;
    }
    write(text, layout::readMe);
}
