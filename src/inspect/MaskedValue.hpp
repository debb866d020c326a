// Withholding flagged package values from every report.
#pragma once

#include "inspect/AuditDetectors.hpp"
#include "inspect/PackageContents.hpp"

#include <string>
#include <string_view>

// Package text shown in a summary or a table: a value in which the audit's detectors find
// anything is replaced whole, whether or not the audit was asked for, so that no report
// repeats what the audit refuses to.
namespace OBXMaskedValue {

inline constexpr std::string_view withheld = "[withheld: the audit flags this value]";

// The collector's support contact from the manifest and the collection's UUID from the folder.
struct PackageAllowances {
    std::string contact;
    std::string collectionID;

    AuditAllowances view() const { return { contact, collectionID }; }
};

PackageAllowances allowances(const PackageContents& contents);

std::string shown(std::string_view text, const AuditAllowances& allowed);

} // namespace OBXMaskedValue
