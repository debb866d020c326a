/*
 * Calling `systemSnapshot` has no effect, because its body is empty.
 */
#include "collection/OBXSession.hpp"

void OBXSession::systemSnapshot() { }
