// Reads a bundle's property list as a copy of the product, and builds the Spotlight query for copies.
#include "core/installations/BundleReader.hpp"

#include "core/installations/InstallationScanner.hpp"
#include "core/installations/InstallationSettings.hpp"
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/support/PropertyListStrings.hpp"
#include "core/support/SafeIO.hpp"

#include <algorithm>
#include <array>

namespace OBXInstallationScanner {
namespace {

constexpr std::string_view identifierKey = "CFBundleIdentifier";
constexpr std::string_view versionKey = "CFBundleShortVersionString";
constexpr std::string_view buildKey = "CFBundleVersion";
constexpr std::array<std::string_view, 3> bundleKeys = { identifierKey, versionKey, buildKey };

std::optional<std::string> value(const std::map<std::string, std::string>& strings, std::string_view key)
{
    const auto found = strings.find(std::string(key));
    if (found == strings.end())
        return std::nullopt;
    return found->second;
}

} // namespace

bool isCorvantide(std::string_view bundleID)
{
    const auto& accepted = OBXInstallationSettings::acceptedBundleIdentifiers;
    return std::find(accepted.begin(), accepted.end(), bundleID) != accepted.end();
}

std::optional<OBXInstallation> readInstallation(const std::string& path)
{
    // The bundle is the root of the read, so a property list that links out of it is refused.
    const std::filesystem::path bundle(path);
    const auto bytes = OBXSafeIO::readTail(
        bundle / OBXProductFiles::bundleInfoPropertyList, bundle, OBXProductFiles::propertyListReadLimit);
    if (!bytes)
        return std::nullopt;
    const auto strings = OBXPropertyListStrings::read(*bytes, bundleKeys);
    if (!strings)
        return std::nullopt;
    auto bundleID = value(*strings, identifierKey);
    if (!bundleID || !isCorvantide(*bundleID))
        return std::nullopt;
    // Copies are read before any collection and outlive each one, so there is no collection
    // identifier to hash with: a version that holds a secret or looks random counts as absent.
    const auto version = value(*strings, versionKey);
    auto acceptedVersion = version ? OBXPrivacy::admittedWithoutHash(*version) : std::nullopt;
    if (!acceptedVersion)
        return std::nullopt;
    const auto build = value(*strings, buildKey);
    auto acceptedBuild = build ? OBXPrivacy::admittedWithoutHash(*build) : std::nullopt;
    return OBXInstallation(
        path, std::move(*acceptedVersion), std::move(acceptedBuild).value_or("unknown"), std::move(*bundleID));
}

} // namespace OBXInstallationScanner
