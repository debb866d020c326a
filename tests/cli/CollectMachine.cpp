// The miniature machine that obx-collect's tests run it on, and readers of the packages it leaves.
#include "CollectMachine.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

// Creates the folders first and hands them over afterwards, since chown needs them to exist. The
// handover happens only when the tests run as root and an unprivileged run was asked for;
// otherwise the folders stay with the current user.
Machine::Machine(CollectProcess::User runningUser)
    : user(runningUser)
{
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(work);
    if (user == CollectProcess::User::unprivileged && geteuid() == 0) {
        for (const auto& folder : { root.path(), home, temporary, work }) {
            if (chown(folder.c_str(), CollectProcess::unprivilegedId, CollectProcess::unprivilegedId) != 0)
                ADD_FAILURE() << "cannot hand " << folder << " to the unprivileged user";
        }
    }
}

// The caller owns the process. Several calls on one machine share its folders, so a later run sees
// what an earlier one left.
std::unique_ptr<CollectProcess> Machine::run(const std::vector<std::string>& arguments) const
{
    return std::make_unique<CollectProcess>(arguments, home, temporary, work, user);
}

Json Machine::onTerminal(const std::vector<std::string>& steps, const std::vector<std::string>& command) const
{
    const auto text = runOnTerminal(steps, command, home, temporary, work);
    // The `false` makes malformed text yield a discarded value instead of an exception, so the
    // check below can print what was received.
    auto parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
}

// Looks at the top level of the temporary directory only. The order of the result is unspecified,
// so check the size before relying on an index.
std::vector<std::filesystem::path> Machine::collectionFolders() const
{
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(temporary)) {
        if (entry.path().filename().string().starts_with("Corvantide-OBX-") && entry.is_directory())
            folders.push_back(entry.path());
    }
    return folders;
}

std::vector<std::filesystem::path> Machine::packagesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> packages;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".cvdiag" && entry.is_regular_file())
            packages.push_back(entry.path());
    }
    return packages;
}

// Drops empty lines and keeps a last line that has no newline: "a\n\nb" gives "a" and "b".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            result.push_back(line);
        // Needed for termination: npos + 1 wraps to 0, which would start again from the beginning
        // of the text.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return result;
}

// Expects one JSON value on each line that is not empty; unlike `inspect`, a malformed line throws
// here.
std::vector<Json> timelineRecords(const Json& package)
{
    std::vector<Json> records;
    for (const auto& line : lines(package["texts"]["collection-timeline.jsonl"].get<std::string>()))
        records.push_back(Json::parse(line));
    return records;
}

// Comparing with `markers` lets one function count both kinds: for a sample, a mark and two more
// samples, true gives 1 and false gives 3.
std::size_t countEvents(const std::vector<Json>& records, bool markers)
{
    return static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [&](const Json& record) { return record.contains("event") == markers; }));
}

Json inspect(const std::filesystem::path& package)
{
    const auto text = inspectPackage(package);
    auto parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
}

bool hasEntryMatching(const Json& package, const std::regex& pattern)
{
    return countEntriesMatching(package, pattern) > 0;
}

// The pattern must match the whole entry name, including the top folder, so a bare file name finds
// nothing inside it.
std::size_t countEntriesMatching(const Json& package, const std::regex& pattern)
{
    std::size_t count = 0;
    for (const auto& entry : package["entries"]) {
        if (std::regex_match(entry["name"].get<std::string>(), pattern))
            ++count;
    }
    return count;
}
