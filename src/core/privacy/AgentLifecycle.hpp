// The agent lifecycle filter: one log line to a record of fixed vocabulary, times and hashed identifiers.
#pragma once

#include "core/support/Json.hpp"
#include "core/support/UUID.hpp"

#include <optional>
#include <string_view>

namespace OBXPrivacy {

// Recognises one agent lifecycle event in a log line (without its terminator). A line whose
// first character is "{" is read as the product's structured lifecycle object and yields a
// record with `classification` "agent_lifecycle"; any other line is read as the agent
// engine's key=value log and yields a record with `classification` "engine_log". The record
// holds fixed vocabulary, times and identifiers hashed with `captureID`; absent when the
// line is not a recognised event.
std::optional<Json> agentLifecycle(std::string_view line, const OBXUUID& captureID) noexcept;

} // namespace OBXPrivacy
