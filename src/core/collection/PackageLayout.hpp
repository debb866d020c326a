// The package's file names, its collection folder's prefix and the limits its manifest states.
#pragma once

#include "core/privacy/PromptSanitiser.hpp"

#include <cstddef>
#include <cstdint>

// What a package holds: the collection folder, the name of every file the collector writes in
// it, and the limits the manifest states. Each limit is the constant that its reader enforces, so
// the manifest cannot fall out of step with the code.
namespace OBXPackageLayout {

// The collection folder is this prefix and the collection ID.
inline constexpr const char* folderPrefix = "Corvantide-OBX-";

inline constexpr const char* manifest = "manifest.json";
inline constexpr const char* readMe = "READ-ME.txt";
inline constexpr const char* collectionTimeline = "collection-timeline.jsonl";
inline constexpr const char* systemDocument = "system.json";
inline constexpr const char* processes = "processes.json";
inline constexpr const char* listeners = "listeners.json";
inline constexpr const char* ownershipTimeline = "ownership-timeline.jsonl";
inline constexpr const char* selection = "selection.json";
inline constexpr const char* route = "route.json";
inline constexpr const char* recordingSettings = "recording-settings.json";
inline constexpr const char* sessionMetadata = "session-metadata.jsonl";
inline constexpr const char* agentRuntime = "agent-runtime.json";
inline constexpr const char* agentLaunches = "agent-launches.jsonl";
inline constexpr const char* builtinProxyEvents = "builtin-proxy-events.jsonl";
inline constexpr const char* toolchainEvents = "toolchain-events.jsonl";
inline constexpr const char* guiStreamEvents = "gui-stream-events.jsonl";
inline constexpr const char* cliStreamEvents = "cli-stream-events.jsonl";
inline constexpr const char* logCoverage = "log-coverage.json";
inline constexpr const char* agentLifecycle = "agent-lifecycle.jsonl";
inline constexpr const char* stallSummary = "stall-summary.json";
inline constexpr const char* promptOutput = "prompt-output.jsonl";

// The engine logs' events files: the prefix, the log's position in the list of logs, the suffix.
// Every events file name ends with the suffix.
inline constexpr const char* positionalEventsPrefix = "source-";
inline constexpr const char* eventsSuffix = "-events.jsonl";

// The manifest's "limits".
inline constexpr std::int64_t recentMetadataHours = 24;
inline constexpr std::size_t metadataRowsPerStore = 1000;
inline constexpr std::size_t promptRecords = 100;
inline constexpr std::size_t promptBodyCharactersPerSide = OBXPrivacy::promptBodyCharactersPerSide;
inline constexpr std::int64_t logTailBytesPerFile = 256'000;

} // namespace OBXPackageLayout
