// The desktop operations the controller calls: file panels, Downloads, file checks and the quit reply.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The kinds of file a panel offers.
enum class PanelContentType {
    plainText,
    data,
    // The collector's exported ".cvdiag" type, which conforms to the ZIP archive type.
    diagnosticPackage,
};

// A modal panel that picks one file; directories cannot be chosen.
struct OpenPanelRequest {
    std::string title;
    std::string message;
    std::vector<PanelContentType> allowedContentTypes;
};

// A modal panel that names one file to create.
struct SavePanelRequest {
    std::string title;
    PanelContentType allowedContentType = PanelContentType::diagnosticPackage;
    std::string proposedFileName;
    // The panel's own default when absent.
    std::optional<std::filesystem::path> startingDirectory;
};

// The answer to a quit that the application deferred until the controller decides.
enum class QuitReply { quit, stay };

// The few desktop toolkit operations the controller relies on. The window, the headless front
// end and the tests each supply their own. Every call happens on the event-loop thread.
class DesktopInterface {
public:
    virtual ~DesktopInterface() = default;

    // Runs modally; the chosen file, or nothing when the user cancels.
    virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) = 0;
    virtual std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) = 0;
    // The first of the user's Downloads directories, if the platform names one.
    virtual std::optional<std::filesystem::path> downloadsDirectory() = 0;
    virtual bool fileExists(const std::filesystem::path& path) = 0;
    // Exactly one reply follows each call that passed the controller a quit to decide, including a
    // call it ignored (that one answers stay at once).
    virtual void replyToPendingQuit(QuitReply reply) = 0;
};
