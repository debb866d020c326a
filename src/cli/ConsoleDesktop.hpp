// The desktop that obx-collect runs the controller against.
#pragma once

#include "controller/DesktopInterface.hpp"

#include <filesystem>
#include <functional>
#include <optional>

// The desktop of a terminal: the panels answer with what the command line or an input line named.
class ConsoleDesktop final : public DesktopInterface {
public:
    // `output` answers every save panel; without it the panel's proposal is taken.
    ConsoleDesktop(std::optional<std::filesystem::path> output, std::function<void(QuitReply)> quitReplied);

    // The file the next open panel picks; a panel without an offer is cancelled.
    void offer(std::filesystem::path file) { offered_ = std::move(file); }
    void withdrawOffer() { offered_.reset(); }

    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelRequest& request) override;
    // The Downloads folder only when a package can be written there.
    std::optional<std::filesystem::path> downloadsDirectory() override;
    bool fileExists(const std::filesystem::path& path) override;
    void replyToPendingQuit(QuitReply reply) override;

private:
    std::optional<std::filesystem::path> output_;
    std::function<void(QuitReply)> quitReplied_;
    std::optional<std::filesystem::path> offered_;
};
