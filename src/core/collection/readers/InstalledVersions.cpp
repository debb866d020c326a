// Reads the product and Xcode bundles' versions from their property lists, reusing lists left unchanged.
#include "core/collection/readers/InstalledVersions.hpp"

#include "core/collection/ProductFiles.hpp"
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/support/PropertyListStrings.hpp"
#include "core/support/SafeIO.hpp"

#include <array>
#include <system_error>

namespace OBXInstalledVersions {
namespace {

constexpr std::array<std::string_view, 3> versionKeys
    = { "CFBundleShortVersionString", "CFBundleVersion", "DTXcodeBuild" };

} // namespace

bool isVersionedBundle(std::string_view name)
{
    if (name == OBXProductFiles::productBundleName)
        return true;
    return name.starts_with("Xcode") && OBXProductFiles::hasBundleExtension(name);
}

std::optional<Json> record(const std::string& application, std::string_view propertyList)
{
    // The folder's name and the versions are kept only as accepted identifiers, like every other
    // name kept; one that holds a secret or looks random is left out, having nothing to correlate.
    auto name = OBXPrivacy::admittedWithoutHash(application);
    const auto strings = OBXPropertyListStrings::read(propertyList, versionKeys);
    if (!name || !strings)
        return std::nullopt;
    Json result = { { "application", std::move(*name) } };
    // A version that is refused costs only its own key, so a record may hold nothing but the
    // application name.
    for (const auto& [key, value] : *strings) {
        if (auto accepted = OBXPrivacy::admittedWithoutHash(value))
            result[key] = std::move(*accepted);
    }
    return result;
}

Json scan(const std::vector<std::filesystem::path>& directories, Memory& memory)
{
    Memory seen;
    Json records = Json::array();
    for (const std::filesystem::path& directory : directories) {
        // A listing that fails part-way keeps the bundles found before the failure.
        std::error_code error;
        for (std::filesystem::directory_iterator entries(directory, error), end; !error && entries != end;
             entries.increment(error)) {
            const std::string name = entries->path().filename().string();
            if (!isVersionedBundle(name))
                continue;
            const auto propertyList = entries->path() / OBXProductFiles::bundleInfoPropertyList;
            // Taken before the list is read: if the file changes in between, the remembered stamp
            // is the older one and the next scan can notice the difference.
            const auto stamp = OBXFileStamps::settled(propertyList);
            std::optional<Json> found;
            if (const auto known = memory.find(propertyList);
                stamp && known != memory.end() && known->second.stamp == *stamp) {
                found = std::move(known->second.record);
            } else {
                const auto bytes = OBXSafeIO::readTail(propertyList, directory, OBXProductFiles::propertyListReadLimit);
                // An unreadable list is not remembered either, so the next scan tries it again.
                if (!bytes)
                    continue;
                found = record(name, *bytes);
            }
            // An absent record is remembered too, which spares rereading a list that gave none.
            // `found` is copied here because the step below moves it away.
            if (stamp)
                seen[propertyList] = { *stamp, found };
            if (found)
                records.push_back(std::move(*found));
        }
    }
    // Replacing the whole memory drops bundles that have since disappeared.
    memory = std::move(seen);
    return records;
}

} // namespace OBXInstalledVersions
