// Feeds arbitrary bytes as a log line to the agent lifecycle filter and traps on a stray key or a leak.
#include "PrivacyInvariants.hpp"

#include "core/privacy/AgentLifecycle.hpp"
#include "core/support/Json.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

bool isDigest(const Json& value)
{
    // The type is tested first because get_ref throws on a value that is not a string.
    if (!value.is_string() || value.get_ref<const std::string&>().size() != 64)
        return false;
    return value.get_ref<const std::string&>().find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A record holds only the keys of its kind, and identifiers only as digests.
bool isWellFormed(const Json& record)
{
    static const std::set<std::string> structuredKeys { "schemaVersion", "classification", "event", "loggedTime",
        "sessionID", "correlationID", "engine", "port" };
    static const std::set<std::string> engineKeys { "schemaVersion", "classification", "event", "loggedTime",
        "agentSession", "mode", "permission", "decision" };
    // Any classification other than "agent_lifecycle" is held to the engine keys, and the last
    // line then refuses it unless it is "engine_log". A missing classification reads as empty and
    // fails there.
    const bool structured = record.value("classification", "") == "agent_lifecycle";
    const auto& keys = structured ? structuredKeys : engineKeys;
    for (const auto& [key, value] : record.items()) {
        if (!keys.contains(key))
            return false;
        if ((key == "sessionID" || key == "correlationID" || key == "agentSession") && !isDigest(value))
            return false;
    }
    return structured || record.value("classification", "") == "engine_log";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once, so all inputs of one run share the same capture ID.
    static const OBXUUID captureID = OBXUUID::random();
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto record = OBXPrivacy::agentLifecycle(line, captureID);
    if (!record)
        return 0;
    // The writer's call below has no handler, so an exception from it ends the run as a crash too.
    if (!isWellFormed(*record) || PrivacyInvariants::firstLeak(*record, ""))
        std::abort();
    (void)OBXJson::compact(*record);
    return 0;
}
