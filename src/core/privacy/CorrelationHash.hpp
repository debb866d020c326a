// The per-collection hash that lets identifiers correlate within a package and not across packages.
#pragma once

#include "core/support/UUID.hpp"

#include <string>
#include <string_view>

namespace OBXPrivacy {

// SHA-256 over the collection's canonical UUID text followed directly by `identifier` exactly
// as given, as 64 lowercase hexadecimal digits: equal identifiers can be grouped within one
// collection and not linked across collections.
std::string correlationHash(std::string_view identifier, const OBXUUID& captureID);

} // namespace OBXPrivacy
