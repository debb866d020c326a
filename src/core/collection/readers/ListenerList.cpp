// Parses the socket lister's output into the relevant processes' listening ports, and writes listeners.json.
#include "core/collection/readers/ListenerList.hpp"

#include "core/collection/readers/TextFields.hpp"
#include "core/collection/readers/TextLines.hpp"

#include <optional>
#include <unordered_map>

namespace OBXListenerList {
namespace {

// The port is the last non-empty colon-separated piece of a socket name such as
// "127.0.0.1:8080", "*:8080" or "[::1]:8080".
std::optional<std::uint16_t> portOf(std::string_view name)
{
    // Trailing colons are ignored, so "*:8080:" still gives 8080; a name of colons alone gives no
    // port.
    const std::size_t end = name.find_last_not_of(':');
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view trimmed = name.substr(0, end + 1);
    const std::size_t colon = trimmed.rfind(':');
    return OBXTextFields::port(colon == std::string_view::npos ? trimmed : trimmed.substr(colon + 1));
}

} // namespace

std::vector<OBXListenerRecord> parse(std::string_view output, const std::vector<OBXProcessRecord>& processes)
{
    // The first record of each identifier, as a linear search from the start would find it.
    std::unordered_map<std::int64_t, const OBXProcessRecord*> firstRecord;
    // `emplace` leaves an existing entry alone, which keeps the first record when an identifier
    // repeats.
    for (const OBXProcessRecord& process : processes)
        firstRecord.emplace(process.pid, &process);

    std::vector<OBXListenerRecord> listeners;
    std::optional<std::int64_t> currentPID;
    for (const std::string_view line : OBXTextLines::split(output)) {
        // `front` needs a non-empty line, so the loop depends on `split` yielding no empty ones.
        if (line.front() == 'p') {
            currentPID = OBXTextFields::decimalInteger(line.substr(1));
            continue;
        }
        if (line.front() != 'n' || !currentPID)
            continue;
        const auto process = firstRecord.find(*currentPID);
        if (process == firstRecord.end())
            continue;
        // The leading "n" is still on the line; cutting at the last colon removes it, as "n*:8080"
        // becomes "8080".
        if (const auto port = portOf(line))
            listeners.push_back({ process->second->executable, *currentPID, *port });
    }
    return listeners;
}

Json record(const OBXListenerRecord& listener)
{
    return { { "executable", listener.executable }, { "pid", listener.pid }, { "port", listener.port } };
}

Json document(int commandStatus, const std::vector<OBXListenerRecord>& listeners)
{
    // Made an array explicitly, so that no listeners are written as an empty list and not as null.
    Json records = Json::array();
    for (const OBXListenerRecord& listener : listeners)
        records.push_back(record(listener));
    return { { "commandStatus", commandStatus }, { "listeners", std::move(records) } };
}

} // namespace OBXListenerList
