// Writes the inspector's findings into the tests' failure messages.
#pragma once

#include "inspect/Finding.hpp"

#include <string>

// Findings as a failed expectation prints them: one line each, with check, file, key path and detail.
inline std::string describe(const Findings& findings)
{
    std::string text;
    for (const auto& finding : findings)
        text += finding.check + " " + finding.file + " " + finding.keyPath + ": " + finding.detail + "\n";
    return text;
}
