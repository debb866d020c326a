#include "collection/OBXSession.hpp"

void OBXSession::logSnapshots() { }
