// The product's own paths of its logs, prompt stores and recording settings, for the collection tests.
#pragma once

// Where the product keeps what the collector reads, under the home directory, spelt out as the
// product spells them rather than taken from the collector's own constants.
namespace ProductPaths {

inline constexpr const char* dataLogs = ".corvantide/xcode-agent/data/opencode/log";
inline constexpr const char* stateLogs = ".corvantide/xcode-agent/state/opencode/log";
inline constexpr const char* sharedLogs = ".local/share/opencode/log";

inline constexpr const char* applicationSupportStore
    = "Library/Application Support/Corvantide/input-output-logging/records.jsonl.enc";
inline constexpr const char* configurationStore = ".config/corvantide/input-output-logging/records.jsonl.enc";
inline constexpr const char* recordingSettings
    = "Library/Application Support/Corvantide/input-output-logging/settings.json";

} // namespace ProductPaths
