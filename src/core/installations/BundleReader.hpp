// Reading a bundle on disk as a copy of the product.
#pragma once

#include "core/installations/Installation.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Reads the bundle at a path as a copy of the product; callable from any thread.
using OBXBundleReader = std::function<std::optional<OBXInstallation>(const std::string& path)>;

namespace OBXInstallationScanner {

// Exactly (case-sensitively) one of the accepted bundle identifiers.
bool isCorvantide(std::string_view bundleID);

// The copy of the product at `path`, which is kept as given, links unresolved; absent when the
// path does not hold a readable bundle of the product with an acceptable version.
std::optional<OBXInstallation> readInstallation(const std::string& path);

} // namespace OBXInstallationScanner
