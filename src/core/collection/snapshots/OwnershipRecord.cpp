// Builds the ownership record from the relevant processes and their listeners.
#include "core/collection/snapshots/OwnershipRecord.hpp"

namespace OBXOwnershipRecord {

// Both statuses pass through as given, and the arrays keep the order of the vectors; an empty
// vector gives an empty array, so all four keys are present in every record.
Json make(int processStatus, int listenerStatus, const std::vector<OBXProcessRecord>& processes,
    const std::vector<OBXListenerRecord>& listeners)
{
    Json ownedProcesses = Json::array();
    for (const OBXProcessRecord& process : processes) {
        // Only these three fields are copied, because one that varied between samples would change
        // the text while ownership stayed the same.
        ownedProcesses.push_back(
            { { "pid", process.pid }, { "parentPID", process.parentPID }, { "executable", process.executable } });
    }
    Json ownedListeners = Json::array();
    for (const OBXListenerRecord& listener : listeners)
        ownedListeners.push_back(OBXListenerList::record(listener));
    return { { "processStatus", processStatus }, { "listenerStatus", listenerStatus },
        { "processes", std::move(ownedProcesses) }, { "listeners", std::move(ownedListeners) } };
}

} // namespace OBXOwnershipRecord
