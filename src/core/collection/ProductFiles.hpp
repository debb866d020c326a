// The product files the collector reads, from settings to logs and saved record stores, with their limits.
#pragma once

// The application bundles and their property lists are in support, where installations read them too.
#include "core/support/ProductBundles.hpp"

#include <array>
#include <cstdint>
#include <string_view>

// Where the product and its agent engine keep the files the collector reads, and how much of
// each it reads. Relative paths lie under the user's home directory; absolute ones stand alone.
// The collector only ever reads these files, through bounded tail reads.
namespace OBXProductFiles {

// Routing and recording settings: one JSON object each.
inline constexpr std::string_view currentSelection = ".config/corvantide/current-selection.json";
inline constexpr std::string_view route = ".config/corvantide/route.json";
inline constexpr std::string_view recordingSettings
    = "Library/Application Support/Corvantide/input-output-logging/settings.json";
inline constexpr std::int64_t settingsReadLimit = 128'000;

// Usage reports: JSON lines, read in this order.
inline constexpr std::string_view applicationSupportSessionReport
    = "Library/Application Support/Corvantide/session-report.jsonl";
inline constexpr std::string_view configurationSessionReport = ".config/corvantide/session-report.jsonl";
inline constexpr std::array<std::string_view, 2> sessionReports
    = { applicationSupportSessionReport, configurationSessionReport };
inline constexpr std::int64_t sessionReportReadLimit = 2'000'000;

// The agent engine's runtime description: one JSON object.
inline constexpr std::string_view agentRuntime = ".corvantide/runtime-opencode/corvantide-runtime.json";
inline constexpr std::int64_t agentRuntimeReadLimit = 128'000;

// The agent launcher's event log: JSON lines.
inline constexpr std::string_view agentLaunches = ".config/corvantide/agent-launches.ndjson";
inline constexpr std::int64_t agentLaunchesReadLimit = 256'000;

// The product's own text logs, outside the home directory.
inline constexpr std::string_view temporaryDirectory = "/tmp";
inline constexpr std::string_view builtinProxyLog = "/tmp/corvantide_builtin_proxy.log";
inline constexpr std::string_view toolchainLog = "/tmp/corvantide_toolchain.log";

// The agent engine's log directories, in the order they are read, and the files looked for there.
inline constexpr std::array<std::string_view, 3> engineLogDirectories = {
    ".corvantide/xcode-agent/data/opencode/log",
    ".corvantide/xcode-agent/state/opencode/log",
    ".local/share/opencode/log",
};
inline constexpr std::string_view lifecycleLog = "corvantide-lifecycle.log";
inline constexpr std::string_view previousLifecycleLog = "corvantide-lifecycle.log.previous";
inline constexpr std::string_view engineLogExtension = "log";

// Per-engine stream diagnostics: structured lifecycle lines.
inline constexpr std::string_view guiStreamDiagnostics = ".corvantide/diagnostics/stream-gui.jsonl";
inline constexpr std::string_view cliStreamDiagnostics = ".corvantide/diagnostics/stream-cli.jsonl";

// The encrypted saved-record stores, in the order they are read; the third lives in the external
// storage folder that the recording settings name.
inline constexpr std::string_view applicationSupportRecordStore
    = "Library/Application Support/Corvantide/input-output-logging/records.jsonl.enc";
inline constexpr std::string_view configurationRecordStore
    = ".config/corvantide/input-output-logging/records.jsonl.enc";
inline constexpr std::string_view recordStoreName = "records.jsonl.enc";
inline constexpr std::int64_t recordStoreReadLimit = 16'000'000;

} // namespace OBXProductFiles
