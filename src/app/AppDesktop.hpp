// What the window asks of the desktop beyond the controller's needs: file browser, mail and package report.
#pragma once

#include "controller/DesktopInterface.hpp"

#include <filesystem>
#include <functional>
#include <string>

class QObject;

// Why the package's report could not be shown.
enum class ReportFailure { inspectorMissing, inspectorFailed };

// The controller's desktop plus what the window itself asks of the desktop.
class AppDesktop : public DesktopInterface {
public:
    // The file browser opens the file's folder with the file selected.
    virtual void revealInFileBrowser(const std::filesystem::path& file) = 0;
    // Opens a "mailto:" link to `address` in the user's mail program.
    virtual void writeMailTo(const std::string& address) = 0;
    // Shows obx-inspect's report on `package` in the browser, without waiting for it. `failed`
    // follows on this thread when the report cannot be shown, unless `receiver` is gone by then.
    virtual void openPackageReport(
        const std::filesystem::path& package, QObject* receiver, std::function<void(ReportFailure)> failed)
        = 0;
};
