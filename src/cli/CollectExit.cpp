// Checks obx-collect's --output and says on standard error why a package cannot go there.
#include "cli/CollectExit.hpp"

#include "cli/CollectPaths.hpp"
#include "controller/CollectorMessages.hpp"

#include <cstdio>
#include <string>

namespace {

// Turns the verdict of CollectPaths::checkOutput into one line on standard error and an exit
// status, so a bad destination is refused before anything is collected. No path named, or a usable
// one, yields no status and prints nothing.
void say(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

std::optional<CollectExit> refusedOutput(const std::optional<std::filesystem::path>& candidate)
{
    if (!candidate)
        return std::nullopt;
    const auto& output = *candidate;
    switch (CollectPaths::checkOutput(output)) {
    case CollectPaths::OutputProblem::none:
        return std::nullopt;
    case CollectPaths::OutputProblem::alreadyExists:
        say(CollectorMessages::existingPackage);
        return CollectExit::existingPackage;
    case CollectPaths::OutputProblem::isFolder:
        // The suggestion is built from the folder given: "/tmp/x/../" becomes
        // "/tmp/support.cvdiag".
        say("obx-collect: --output names a folder; give the package's file name, such as "
            + (output.lexically_normal() / "support.cvdiag").string());
        break;
    case CollectPaths::OutputProblem::folderMissing:
        say("obx-collect: the folder for --output does not exist: " + output.parent_path().string());
        break;
    case CollectPaths::OutputProblem::folderNotWritable:
        say("obx-collect: the folder for --output cannot be written to: " + output.parent_path().string());
        break;
    }
    // Only the three folder problems break out of the switch to here; an existing file has its own
    // status.
    return CollectExit::usage;
}
