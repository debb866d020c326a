// A miniature user's machine to run obx-collect on, its expected sentences and its package readers.
#pragma once

#include "CollectProcess.hpp"
#include "TestSupport.hpp"
#include "core/support/Json.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

inline const std::string existingSentence = "Choose a new filename so an existing diagnostic package is not replaced.";
inline const std::string notSavedSentence
    = "The package could not be saved. Choose a new filename or location and try again.";
inline const std::regex progressLine(
    R"(Samples: (\d+)  Log sources: (\d+)  Marked stops: (\d+)  Elapsed: \d\d:\d\d:\d\d)");

// A user's machine in miniature: a home, a temporary directory and a place to run from, owned by
// the user who runs obx-collect.
struct Machine {
    explicit Machine(CollectProcess::User user = CollectProcess::User::same);

    std::unique_ptr<CollectProcess> run(const std::vector<std::string>& arguments) const;
    // Runs `steps` (see terminal.py) against `command` on a terminal of its own; the parsed report.
    Json onTerminal(const std::vector<std::string>& steps, const std::vector<std::string>& command) const;
    std::vector<std::filesystem::path> collectionFolders() const;
    // The packages in `folder`.
    static std::vector<std::filesystem::path> packagesIn(const std::filesystem::path& folder);

    CollectProcess::User user;
    TemporaryDirectory root;
    std::filesystem::path home = root.path() / "home";
    std::filesystem::path temporary = root.path() / "tmp";
    std::filesystem::path work = root.path() / "work";
};

// The non-empty lines of `text`.
std::vector<std::string> lines(const std::string& text);
std::vector<Json> timelineRecords(const Json& package);
std::size_t countEvents(const std::vector<Json>& records, bool markers);
Json inspect(const std::filesystem::path& package);
bool hasEntryMatching(const Json& package, const std::regex& pattern);
std::size_t countEntriesMatching(const Json& package, const std::regex& pattern);
