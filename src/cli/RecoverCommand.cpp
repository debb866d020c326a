// Packages the interrupted collections for obx-collect --recover, and mentions those still waiting.
#include "cli/RecoverCommand.hpp"

#include "cli/CollectPaths.hpp"
#include "controller/DesktopPaths.hpp"
#include "controller/InterruptedCollections.hpp"
#include "core/support/Error.hpp"

#include <cstdio>
#include <string>

namespace RecoverCommand {
namespace {

void say(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

// Exceptions other than OBXError leave this function and end the run; an OBXError costs only the
// folder it came from.
CollectExit run(const std::optional<std::filesystem::path>& output)
{
    const auto folders = InterruptedCollections::find();
    // Tested before `output`, so having nothing to recover counts as success even with an unusable
    // output path.
    if (folders.empty()) {
        say("No interrupted collection was found.");
        return CollectExit::packaged;
    }
    // Every pass of the loop below would get this same path, so two folders would compete for one
    // file.
    if (output && folders.size() > 1) {
        say("obx-collect: " + std::to_string(folders.size())
            + " interrupted collections were found and --output names one package; recover them without --output.");
        return CollectExit::usage;
    }
    if (const auto refused = refusedOutput(output))
        return *refused;
    const auto destinationFolder = InterruptedCollections::defaultDestinationFolder(DesktopPaths::downloadsDirectory());
    CollectExit status = CollectExit::packaged;
    for (const auto& folder : folders) {
        // Without `output`, the path is worked out anew on each pass, with the time of that pass.
        const auto destination
            = output.value_or(InterruptedCollections::packagePath(destinationFolder, OBXTimeText::now()));
        try {
            InterruptedCollections::package(folder, destination);
            std::printf("%s\n", CollectPaths::absolute(destination).c_str());
            // Output to a pipe is normally buffered in blocks; flushing hands over each path
            // before the next folder is packaged.
            std::fflush(stdout);
        } catch (const OBXError&) {
            say("obx-collect: an interrupted collection could not be packaged; its folder was kept: "
                + CollectPaths::absolute(folder).string());
            // Never set back: if the second of three folders fails, two paths are printed and the
            // status is still packageNotSaved.
            status = CollectExit::packageNotSaved;
        }
    }
    return status;
}

void mentionWaiting()
{
    const auto count = InterruptedCollections::find().size();
    if (count == 0)
        return;
    // A count of 1 adds nothing in brackets; a count of 3 adds " (3 collections)".
    say("An earlier collection was interrupted"
        + (count > 1 ? " (" + std::to_string(count) + " collections)" : std::string())
        + ". obx-collect --recover packages what it collected.");
}

} // namespace RecoverCommand
