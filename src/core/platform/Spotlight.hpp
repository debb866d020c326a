// Searching the system's index for installed copies of the product.
#pragma once

#include "core/platform/Command.hpp"

#include <string>

namespace OBXSpotlight {

// The system index's answer to `query`: one bundle path a line when the status is 0. Where the
// platform has no such index, the status is -1 and nothing is found.
OBXCommandResult search(const std::string& query, double timeoutSeconds) noexcept;

} // namespace OBXSpotlight
