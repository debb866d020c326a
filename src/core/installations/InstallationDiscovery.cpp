// Finds the product's copies in the application folders and through Spotlight, and orders them.
#include "core/installations/InstallationScanner.hpp"
#include "core/installations/InstallationSettings.hpp"
#include "core/installations/VersionOrder.hpp"
#include "core/platform/Spotlight.hpp"

#include <algorithm>
#include <set>
#include <system_error>

namespace OBXInstallationScanner {
namespace {

// The product bundles directly inside `directory`, in listing order.
void addFolderCandidates(const std::filesystem::path& directory, std::vector<std::filesystem::path>& candidates)
{
    // A listing that fails part-way keeps the entries found before the failure.
    std::error_code error;
    for (std::filesystem::directory_iterator entries(directory, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.starts_with(OBXProductFiles::productBundlePrefix) && OBXProductFiles::hasBundleExtension(name))
            candidates.push_back(entries->path());
    }
}

void addSpotlightCandidates(std::vector<std::filesystem::path>& candidates)
{
    const OBXCommandResult result = OBXSpotlight::search(spotlightQuery(), spotlightTimeoutSeconds);
    if (result.status != 0)
        return;
    std::size_t start = 0;
    while (start < result.output.size()) {
        std::size_t end = result.output.find('\n', start);
        if (end == std::string::npos)
            end = result.output.size();
        if (end > start)
            candidates.emplace_back(result.output.substr(start, end - start));
        start = end + 1;
    }
}

// Copies in the trash, in build artefacts or on other volumes are not installations.
bool isExcluded(const std::string& path)
{
    return path.find("/.Trash/") != std::string::npos || path.find("/.artifacts/") != std::string::npos
        || path.starts_with("/Volumes/");
}

// Newest version first; within one version the preferred location, then by path. Versions that
// differ as text but compare equal as numbers (1.01 and 1.1) are ordered by their text, so that the
// order stays consistent whatever order the copies came in.
bool comesBefore(const OBXInstallation& left, const OBXInstallation& right, const std::string& preferred)
{
    if (left.version != right.version) {
        const auto order = OBXVersionOrder::compare(left.version, right.version);
        return order != 0 ? order > 0 : left.version < right.version;
    }
    if (left.path == preferred || right.path == preferred)
        return left.path == preferred && right.path != preferred;
    return left.path < right.path;
}

} // namespace

std::vector<OBXInstallation> discover(
    const std::filesystem::path& home, const std::filesystem::path& systemApplications)
{
    std::vector<std::filesystem::path> candidates;
    addFolderCandidates(systemApplications, candidates);
    addFolderCandidates(home / OBXProductFiles::homeApplications, candidates);
    addSpotlightCandidates(candidates);

    std::set<std::string> seen;
    std::vector<OBXInstallation> found;
    for (const std::filesystem::path& candidate : candidates) {
        if (found.size() >= maximumInstallations)
            break;
        std::error_code error;
        const std::string resolved = std::filesystem::canonical(candidate, error).string();
        if (error || !seen.insert(resolved).second)
            continue;
        if (!OBXProductFiles::hasBundleExtension(resolved) || isExcluded(resolved))
            continue;
        if (auto installation = readInstallation(resolved))
            found.push_back(std::move(*installation));
    }

    const std::string preferred = (systemApplications / OBXProductFiles::productBundleName).string();
    std::stable_sort(
        found.begin(), found.end(), [&preferred](const OBXInstallation& left, const OBXInstallation& right) {
            return comesBefore(left, right, preferred);
        });
    return found;
}

std::string spotlightQuery()
{
    std::string query;
    for (const std::string_view identifier : OBXInstallationSettings::acceptedBundleIdentifiers) {
        if (!query.empty())
            query += " || ";
        query += "kMDItemCFBundleIdentifier == '";
        query += identifier;
        query += "'";
    }
    return query;
}

} // namespace OBXInstallationScanner
