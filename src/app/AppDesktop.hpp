#pragma once

#include "controller/DesktopInterface.hpp"

#include <filesystem>
#include <string>

// The controller's desktop plus what the window itself asks of the desktop.
class AppDesktop : public DesktopInterface {
public:
    // The file browser opens the file's folder with the file selected.
    virtual void revealInFileBrowser(const std::filesystem::path& file) = 0;
    // Opens a "mailto:" link to `address` in the user's mail program.
    virtual void writeMailTo(const std::string& address) = 0;
};
