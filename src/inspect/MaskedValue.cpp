// The allowances a package grants the audit, and values withheld from reports when flagged.
#include "inspect/MaskedValue.hpp"

#include "core/collection/PackageLayout.hpp"

namespace OBXMaskedValue {

// Takes from the package the two values the audit's detectors are told to allow, then uses those
// detectors to decide whether a text may be shown. A contact that is missing or not a string
// leaves its allowance empty.
PackageAllowances allowances(const PackageContents& contents)
{
    PackageAllowances allowed;
    if (const Json* manifest = contents.document(OBXPackageLayout::manifest))
        if (const auto contact = manifest->find("sharingContact"); contact != manifest->end() && contact->is_string())
            allowed.contact = contact->get<std::string>();
    const std::string_view folder = contents.archive.folder;
    const std::string_view prefix = OBXPackageLayout::folderPrefix;
    // A folder without the prefix leaves the collection ID empty.
    if (folder.starts_with(prefix))
        allowed.collectionID = folder.substr(prefix.size());
    return allowed;
}

std::string shown(std::string_view text, const AuditAllowances& allowed)
{
    return OBXAuditDetectors::scan(text, allowed).empty() ? std::string(text) : std::string(withheld);
}

} // namespace OBXMaskedValue
