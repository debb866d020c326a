// The ownership timeline's record of which relevant processes run and which ports they hold.
#pragma once

#include "core/collection/readers/ListenerList.hpp"
#include "core/collection/readers/ProcessList.hpp"
#include "core/support/Json.hpp"

#include <vector>

namespace OBXOwnershipRecord {

// Which relevant processes exist and which ports they listen on, without elapsed times and
// without `observedAt`, so that its compact text changes only when ownership changes.
Json make(int processStatus, int listenerStatus, const std::vector<OBXProcessRecord>& processes,
    const std::vector<OBXListenerRecord>& listeners);

} // namespace OBXOwnershipRecord
