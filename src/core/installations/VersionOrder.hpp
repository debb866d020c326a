// The order of the product's version texts, numeric where they hold digits.
#pragma once

#include <compare>
#include <string_view>

namespace OBXVersionOrder {

// Runs of digits compare by their numeric value, everything else character by character, so
// 1.10 comes after 1.9. Texts that differ only in leading zeros compare equivalent.
std::weak_ordering compare(std::string_view left, std::string_view right) noexcept;

} // namespace OBXVersionOrder
