// obx-collect's list of the installed copies and its --list-installations command.
#pragma once

#include "controller/CollectorModel.hpp"
#include "core/installations/Installation.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What obx-collect shows of the installed copies: they are found and verified through the
// controller, as the window does, and listed on standard error one line per copy.
namespace InstallationListing {

// Discovery's Spotlight query (3 s), then a copy's three verification tools one after another
// (12 s each), with room to start the processes.
inline constexpr std::chrono::seconds longestWait { 45 };

// Starts the controller's discovery and calls `done` once from the event loop, when it and every
// verification it started have finished or `deadline` has passed. The event loop stays free
// meanwhile, so that a signal is heard at once.
void whenDiscoveredAndVerified(
    CollectorModel& model, std::function<void()> done, std::chrono::milliseconds deadline = longestWait);

// Starts the controller's discovery and runs the event loop until it and every verification it
// started have finished, or `deadline` has passed. False at the deadline: the copies still being
// verified then stay unverified.
bool discoverAndVerify(CollectorModel& model, std::chrono::milliseconds deadline = longestWait);

// "Corvantide 2.10 (build 210) at ~/Applications/Corvantide.app: <status>", the home directory as "~".
std::string line(const OBXInstallation& installation, const std::filesystem::path& home);

// One line per copy on standard error.
void print(const std::vector<OBXInstallation>& installations, const std::filesystem::path& home);

// The --list-installations command: finds, verifies and lists the copies without collecting, or
// says that none was found. Needs the application object. Returns the exit status.
int listInstallations();

} // namespace InstallationListing
