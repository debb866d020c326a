// The Bytes type for raw file and tool-output content.
#pragma once

#include <string>

// Raw file and tool-output content. A std::string holds arbitrary bytes and
// lets text processing work on it without copies.
using Bytes = std::string;
