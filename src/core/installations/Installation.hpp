// The record of one installed copy of the product and its verification result.
#pragma once

#include "core/support/TimeText.hpp"

#include <optional>
#include <string>

// One installed copy of the product. A plain value: copies share nothing.
struct OBXInstallation {
    OBXInstallation(std::string path, std::string version, std::string build, std::string bundleID);

    std::string path;
    std::string version;
    std::string build;
    std::string bundleID;
    bool verified = false;
    std::optional<OBXTime> checkedAt;
    std::string status = "Not checked";

    // Lists of copies are keyed by path: two records with one path stand for one copy.
    const std::string& id() const noexcept { return path; }
    std::string verificationTooltip() const;

    friend bool operator==(const OBXInstallation&, const OBXInstallation&) = default;
};
