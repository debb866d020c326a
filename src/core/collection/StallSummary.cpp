#include "collection/OBXSession.hpp"

void OBXSession::writeStallSummary(const std::vector<Json>&, const std::string&) { }
