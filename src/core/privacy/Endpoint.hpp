// The endpoint filter: a provider URL cut down to what the metadata may keep.
#pragma once

#include "core/support/Json.hpp"

#include <optional>
#include <string>

// Endpoint reduction: what of a provider URL the metadata may keep.
namespace OBXPrivacy {

// An http or https URL with a host reduced to scheme, host, port and an allowed path (any other
// path becomes "/%5Bpath-omitted%5D"), then redacted; absent for anything else (null pointer = no
// value).
std::optional<std::string> endpoint(const Json* value) noexcept;
std::optional<std::string> endpoint(const Json& value) noexcept;

} // namespace OBXPrivacy
