// The desktop that obx-collector runs the controller against.
#pragma once

#include "app/AppDesktop.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>

// The desktop of a Linux or macOS session: Qt's panels, the user's Downloads folder, the file
// browser over D-Bus and the mail program.
class QtDesktop final : public AppDesktop {
public:
    // Panels open over `window` once it is set.
    void setWindow(QWidget* window) { window_ = window; }
    // Receives the controller's answer to a quit the application deferred.
    void setQuitReplyHandler(std::function<void(QuitReply)> handler) { quitReplied_ = std::move(handler); }

    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
    std::optional<std::filesystem::path> downloadsDirectory() override;
    bool fileExists(const std::filesystem::path& path) override;
    void replyToPendingQuit(QuitReply reply) override;
    void revealInFileBrowser(const std::filesystem::path& file) override;
    void writeMailTo(const std::string& address) override;
    void openPackageReport(
        const std::filesystem::path& package, QObject* receiver, std::function<void(ReportFailure)> failed) override;

private:
    QPointer<QWidget> window_;
    std::function<void(QuitReply)> quitReplied_;
};
