/*
 * Builds the stall summary from the given events and the session's lifecycle limit flag, then
 * writes it as a document.
 */
#include "core/collection/session/OBXSession.hpp"

#include "core/collection/session/PackageLayout.hpp"
#include "core/collection/snapshots/StallSummary.hpp"

void OBXSession::writeStallSummary(const std::vector<Json>& events, const std::string& marker)
{
    writeDocument(OBXStallSummary::document(events, marker, lifecycleLimitReached_), OBXPackageLayout::stallSummary);
}
