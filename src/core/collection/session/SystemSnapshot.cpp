// The session's system snapshot: system.json, processes.json, listeners.json and the ownership timeline.
#include "core/collection/session/Session.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/InstalledVersions.hpp"
#include "core/collection/readers/ListenerList.hpp"
#include "core/collection/readers/ProcessList.hpp"
#include "core/collection/snapshots/OwnershipRecord.hpp"
#include "core/collection/snapshots/SystemDocument.hpp"
#include "core/platform/ProcessListers.hpp"

void OBXSession::systemSnapshot()
{
    const std::vector<std::filesystem::path> applicationDirectories
        = { std::filesystem::path(OBXProductFiles::systemApplications), home_ / OBXProductFiles::homeApplications };
    writeDocument(OBXSystemDocument::make(OBXTimeText::now(), home_, installations_,
                      OBXInstalledVersions::scan(applicationDirectories, installedVersions_)),
        OBXPackageLayout::systemDocument);

    const OBXCommandResult processOutput = OBXProcessListers::processes();
    const std::vector<OBXProcessRecord> processes = OBXProcessList::parse(processOutput.output);
    writeDocument(OBXProcessList::document(processOutput.status, processes), OBXPackageLayout::processes);

    std::vector<std::int64_t> owners;
    owners.reserve(processes.size());
    for (const OBXProcessRecord& process : processes)
        owners.push_back(process.pid);
    const OBXCommandResult socketOutput = OBXProcessListers::listeningSockets(owners);
    const std::vector<OBXListenerRecord> listeners = OBXListenerList::parse(socketOutput.output, processes);
    writeDocument(OBXListenerList::document(socketOutput.status, listeners), OBXPackageLayout::listeners);

    // Both statuses are part of the record, so a listing whose status changes adds a line even if
    // the processes and listeners stay the same.
    Json ownership = OBXOwnershipRecord::make(processOutput.status, socketOutput.status, processes, listeners);
    std::string fingerprint = compactJSON(ownership);
    if (lastOwnershipSnapshot_ == fingerprint)
        return;
    // The time is added after the fingerprint is taken; inside it, the time would make samples
    // differ and defeat the comparison.
    ownership["observedAt"] = OBXTimeText::iso8601(OBXTimeText::now());
    appendJSON(ownership, OBXPackageLayout::ownershipTimeline);
    // Stored only after the append, so if that throws, the next sample tries the same record
    // again.
    lastOwnershipSnapshot_ = std::move(fingerprint);
}
