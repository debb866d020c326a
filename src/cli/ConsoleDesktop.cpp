// The console desktop's panels, Downloads folder, file check and quit reply.
#include "cli/ConsoleDesktop.hpp"

#include "controller/DesktopPaths.hpp"
#include "core/platform/Directories.hpp"

#include <utility>

// Answers the controller's panels without asking anyone: a save panel gets the fixed output or the
// proposal, an open panel the file offered beforehand.
ConsoleDesktop::ConsoleDesktop(std::optional<std::filesystem::path> output, std::function<void(QuitReply)> quitReplied)
    : output_(std::move(output))
    , quitReplied_(std::move(quitReplied))
{ }

std::optional<std::filesystem::path> ConsoleDesktop::runOpenPanel(const OpenPanelRequest&)
{
    // Taking the offer also clears it, so one offer answers one panel and the next is cancelled.
    return std::exchange(offered_, std::nullopt);
}

std::optional<std::filesystem::path> ConsoleDesktop::runSavePanel(const SavePanelRequest& request)
{
    // The request is ignored here, so repeated panels get the same path.
    if (output_)
        return output_;
    return request.startingDirectory.value_or(OBXDirectories::temporary()) / request.proposedFileName;
}

std::optional<std::filesystem::path> ConsoleDesktop::downloadsDirectory()
{
    return DesktopPaths::downloadsDirectory();
}

bool ConsoleDesktop::fileExists(const std::filesystem::path& path)
{
    return DesktopPaths::somethingExistsAt(path);
}

void ConsoleDesktop::replyToPendingQuit(QuitReply reply)
{
    // Called without a test, so the constructor needs a callable function.
    quitReplied_(reply);
}
