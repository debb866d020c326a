// Test bundles of installed product copies, and a home of copies that discovery must list or skip.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Installed copies of the product as test bundles: "Contents/Info.plist" in each property-list form.
namespace OBXInstalledCopies {

enum class Form { xml, binary, text };

using BundleKeys = std::map<std::string, std::string>;

// The property list of `keys` (all strings) in `form`.
std::string propertyList(const BundleKeys& keys, Form form);

// Creates the bundle directory `bundle` with `keys` as its property list.
void writeBundle(const std::filesystem::path& bundle, const BundleKeys& keys, Form form);

// The keys of a product bundle; an empty build leaves "CFBundleVersion" out.
BundleKeys productKeys(const std::string& bundleID, const std::string& version, const std::string& build);

struct ExpectedCopy {
    std::string path;
    std::string version;
    std::string build;
    std::string bundleID;

    friend bool operator==(const ExpectedCopy&, const ExpectedCopy&) = default;
};

// A home whose "Applications" holds copies in every form, reached directly and through links,
// beside copies that must not be listed: in the trash and in build artefacts, with a foreign or
// wrongly cased identifier, with a version outside the identifier set, unreadable or dangling.
// Returns the copies that discovery lists, in its order, with resolved paths.
std::vector<ExpectedCopy> makeHomeWithCopies(const std::filesystem::path& home);

} // namespace OBXInstalledCopies
