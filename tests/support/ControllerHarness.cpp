// The harness's private directories, its sessions and the environment it gives a controller.
#include "ControllerHarness.hpp"

// Sets up private directories for a controller under test and hands it an environment whose
// sessions, clock and executor the test controls. Home, temporary files and product logs all lie
// under one directory.
ControllerHarness::ControllerHarness()
    : home(directories.path() / "home")
    , temporary(directories.path() / "tmp")
    , downloads(directories.path() / "home" / "Downloads")
{
    // Creates home as well, since downloads lies inside it.
    std::filesystem::create_directories(downloads);
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(directories.path() / "product-logs");
}

std::shared_ptr<OBXSession> ControllerHarness::makeSession(
    bool collectPrompts, std::vector<OBXInstallation> installations)
{
    auto session = std::make_shared<OBXSession>(
        collectPrompts, home, temporary, [] { return std::optional<OBXSecureBytes>(); }, std::move(installations));
    session->setSystemTemporaryLogs(directories.path() / "product-logs");
    // Follows the latest session; an earlier session's folder is forgotten.
    collectionFolder = session->root();
    return session;
}

CollectorEnvironment ControllerHarness::environment()
{
    CollectorEnvironment environment;
    // Captures the harness itself, as the clock does, so the harness must outlive the environment.
    environment.makeSession = [this](bool collectPrompts, std::vector<OBXInstallation> installations) {
        return makeSession(collectPrompts, std::move(installations));
    };
    // Reads `now` at each call, so a test can move the time later.
    environment.clock = [this] { return now; };
    environment.executor = executor;
    return environment;
}
