// The fixed vocabulary of the package's records and the rule that pairs lifecycle events into waits.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

// The only values that the enumerated fields of the package's records take: the filters that
// write the records, the package's field tables and obx-inspect all read them from here, and the
// lifecycle waits are paired by one rule for the stall summary and the inspector's timeline alike.
namespace OBXRecordVocabulary {

// The seventeen structured lifecycle event names, in the order in which the program lists them.
inline constexpr std::array<std::string_view, 17> lifecycleEvents { "approval_requested", "approval_resolved",
    "tool_started", "tool_finished", "stream_started", "stream_headers", "stream_first_activity", "stream_activity",
    "stream_terminal", "stream_timeout", "stream_transport_error", "stream_cancelled", "stream_empty",
    "stream_http_error", "stream_completed", "stream_interrupted", "stream_upstream_error" };

// A lifecycle event's part in its wait; listed in the order in which events of equal time are
// taken, so that a wait that starts and ends within one millisecond is seen to close.
enum class WaitRole { start, activity, end, other };

// Every listed name has a role; a name outside the list (a package written by another program)
// neither opens nor closes a wait.
constexpr WaitRole waitRoleOf(std::string_view event)
{
    constexpr std::string_view starts[] = { "stream_started", "tool_started", "approval_requested" };
    constexpr std::string_view activities[] = { "stream_headers", "stream_first_activity", "stream_activity" };
    constexpr std::string_view ends[] = { "stream_completed", "stream_interrupted", "stream_cancelled",
        "stream_timeout", "stream_terminal", "stream_empty", "stream_http_error", "stream_transport_error",
        "stream_upstream_error", "tool_finished", "approval_resolved" };
    const auto listed = [&](const auto& names) { return std::ranges::find(names, event) != std::end(names); };
    if (listed(starts))
        return WaitRole::start;
    if (listed(activities))
        return WaitRole::activity;
    return listed(ends) ? WaitRole::end : WaitRole::other;
}

// "stream", "tool" or, for every other name, "approval".
constexpr std::string_view waitKindOf(std::string_view event)
{
    if (event.starts_with("stream_"))
        return "stream";
    return event.starts_with("tool_") ? "tool" : "approval";
}

// The key of a wait of `kind` ("stream", "tool" or "approval").
inline std::string waitKeyOfKind(std::string_view sessionID, std::string_view correlationID, std::string_view kind)
{
    std::string key;
    key.reserve(sessionID.size() + correlationID.size() + kind.size() + 2);
    key.append(sessionID).append(":").append(correlationID).append(":").append(kind);
    return key;
}

// An end closes whatever wait is open under its key, whatever the start's name was.
inline std::string waitKey(std::string_view sessionID, std::string_view correlationID, std::string_view event)
{
    return waitKeyOfKind(sessionID, correlationID, waitKindOf(event));
}

inline constexpr std::array<std::string_view, 2> lifecycleEngines { "gui", "cli" };

// The engine log's messages and the values of its permission rule fields.
inline constexpr std::array<std::string_view, 5> engineMessages { "asking", "evaluated", "loop", "stream", "cancel" };
inline constexpr std::array<std::string_view, 3> engineModes { "primary", "subagent", "all" };
inline constexpr std::array<std::string_view, 6> enginePermissions { "bash", "edit", "external_directory", "doom_loop",
    "task", "read" };
inline constexpr std::array<std::string_view, 3> engineDecisions { "ask", "allow", "deny" };

// The log summary's keywords, tried in this order: the first one a lower-cased line contains wins.
inline constexpr std::array<std::string_view, 15> logKeywords { "timeout", "timed out", "cancel", "disconnect",
    "upstream dropped", "error", "failed", "finish_reason", "stream", "listen", "start", "stop", "request",
    "req post /v1/", "resp " };

// The launcher's event names that a launch record keeps.
inline constexpr std::array<std::string_view, 5> launchEvents { "launcher_started", "proxy_started",
    "proxy_already_running", "adapter_exec", "launcher_failed" };

} // namespace OBXRecordVocabulary
