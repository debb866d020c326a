#include "collection/OBXSession.hpp"

void OBXSession::launchSnapshot() { }
