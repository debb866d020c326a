/*
 * Builds the stall summary from the given events, the marker and the session's own lifecycle-limit
 * flag, and writes it as one package document.
 */
#include "collection/OBXSession.hpp"

#include "collection/PackageLayout.hpp"
#include "collection/StallSummaryBuilder.hpp"

void OBXSession::writeStallSummary(const std::vector<Json>& events, const std::string& marker)
{
    writeDocument(OBXStallSummary::document(events, marker, lifecycleLimitReached_), OBXPackageLayout::stallSummary);
}
