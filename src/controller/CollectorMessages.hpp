// The error sentences the collector shows the user.
#pragma once

// The fixed sentences of the window's error line. The session's own error texts never reach the user.
namespace CollectorMessages {

inline constexpr const char* folderNotCreated
    = "A collection folder could not be created. Check your available disk space and try again.";
inline constexpr const char* sampleFailed
    = "A diagnostic sample could not be collected. You can still finish and package the available information.";
inline constexpr const char* logUnreadable = "This server log could not be read.";
// Followed by the reason, as obx-collect gives it: "it is a folder".
inline constexpr const char* logRefused = "This server log was not added: ";
inline constexpr const char* logAlreadyIncluded = "This server log was not added: it is already included.";
inline constexpr const char* logsFull = "This server log was not added: four server logs are already included.";
inline constexpr const char* existingPackage
    = "Choose a new filename so an existing diagnostic package is not replaced.";
inline constexpr const char* packageNotSaved
    = "The package could not be saved. Choose a new filename or location and try again.";
inline constexpr const char* inspectorMissing
    = "The package contents cannot be shown: obx-inspect was not found beside the collector or on the PATH.";
inline constexpr const char* inspectorFailed
    = "The package contents could not be shown: obx-inspect could not open its report in the browser.";

} // namespace CollectorMessages
