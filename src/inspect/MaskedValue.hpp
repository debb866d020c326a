#pragma once

#include <string>
#include <string_view>

// Package text shown in a summary or a table: a value in which the audit's detectors find
// anything is replaced whole, whether or not the audit was asked for, so that no report
// repeats what the audit refuses to.
namespace OBXMaskedValue {

inline constexpr std::string_view withheld = "[withheld: the audit flags this value]";

std::string shown(std::string_view text);

} // namespace OBXMaskedValue
