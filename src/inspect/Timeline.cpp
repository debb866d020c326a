// Builds the timeline model from a package: samples, markers, paired waits and port owners.
#include "inspect/Timeline.hpp"

#include "core/collection/PackageLayout.hpp"
#include "core/privacy/RecordVocabulary.hpp"
#include "inspect/MaskedValue.hpp"

#include <algorithm>
#include <map>

namespace OBXTimeline {
namespace {

// Returns a pointer into the JSON value, valid only as long as that value lives unchanged. A
// missing key and a value of another type both give null.
const std::string* stringAt(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// Accepts JSON integers only: 8080 passes, while 8080.0 or "8080" counts as absent.
std::optional<std::int64_t> integerAt(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? std::optional(found->get<std::int64_t>())
                                                               : std::nullopt;
}

using OBXRecordVocabulary::WaitRole;

// The event and record pointers refer to the package's records, which must outlive the pairing.
struct LifecycleEvent {
    OBXTime at;
    WaitRole role;
    const std::string* event;
    const Json* record;
};

// Walks the events in time order and keeps at most one open wait per key of session, correlation
// and kind. A wait that never meets its end keeps an empty end and counts as open from its start
// onwards.
void pairWaits(const PackageContents& contents, TimelineModel& model)
{
    std::vector<LifecycleEvent> events;
    for (const auto& record : contents.records(OBXPackageLayout::agentLifecycle)) {
        const std::string* time = stringAt(record.value, "loggedTime");
        const std::string* event = stringAt(record.value, "event");
        const auto role = event ? OBXRecordVocabulary::waitRoleOf(*event) : WaitRole::other;
        // An event without a readable time has no place in the order and is dropped.
        if (const auto at = time ? parseTime(*time) : std::nullopt)
            events.push_back({ *at, role, event, &record.value });
    }
    // As the stall summary takes them: at equal times, starts before activities before ends.
    std::stable_sort(events.begin(), events.end(),
        [](const LifecycleEvent& a, const LifecycleEvent& b) { return a.at != b.at ? a.at < b.at : a.role < b.role; });
    // Maps each key to an index in model.waits. An index stays valid when the vector grows, where
    // a pointer or reference would not.
    std::map<std::string, std::size_t> open;
    for (const auto& [at, role, event, record] : events) {
        const std::string* session = stringAt(*record, "sessionID");
        const std::string* correlation = stringAt(*record, "correlationID");
        if (!event || !session || !correlation)
            continue;
        const std::string kind(OBXRecordVocabulary::waitKindOf(*event));
        const std::string key = OBXRecordVocabulary::waitKey(*session, *correlation, *event);
        const auto found = open.find(key);
        switch (role) {
        case WaitRole::start:
            // A second start closes the wait still open under its key at the instant the new one
            // begins. Since openAt excludes the end, the two are not both open at that instant.
            if (found != open.end()) {
                model.waits[found->second].end = at;
                model.waits[found->second].endEvent = "replaced by a new start";
            }
            if (std::find(model.sessions.begin(), model.sessions.end(), *session) == model.sessions.end())
                model.sessions.push_back(*session);
            // The index must be taken before push_back, while the size still equals the position
            // the new wait will get.
            open[key] = model.waits.size();
            model.waits.push_back({ *session, *correlation, kind, *event, "", at, std::nullopt, {} });
            break;
        case WaitRole::activity:
            // Times arrive in ascending order thanks to the sort, and lastActivityBefore depends
            // on that. Activity without an open start is ignored.
            if (found != open.end())
                model.waits[found->second].activity.push_back(at);
            break;
        case WaitRole::end:
            // An end with no open start changes nothing. Erasing the key makes a repeated end
            // harmless too, so it cannot move the end already recorded.
            if (found != open.end()) {
                model.waits[found->second].end = at;
                model.waits[found->second].endEvent = *event;
                open.erase(found);
            }
            break;
        case WaitRole::other:
            break;
        }
    }
}

// The port the proxy was asked to use: the selection's, else the one the launches name most.
std::optional<std::int64_t> proxyPort(const PackageContents& contents)
{
    // A selection without an integer port does not end the search; the launches are counted
    // instead.
    if (const Json* selection = contents.document(OBXPackageLayout::selection))
        if (const auto port = integerAt(*selection, "port"))
            return port;
    std::map<std::int64_t, int> counts;
    for (const auto& record : contents.records(OBXPackageLayout::agentLaunches))
        if (const auto port = integerAt(record.value, "port"))
            ++counts[*port];
    if (counts.empty())
        return std::nullopt;
    // max_element returns the first of equal maxima and the map is ordered by port, so a tie goes
    // to the lowest port: two launches each on 8080 and 9090 give 8080. The check for an empty map
    // must come first, as there would be no element to read.
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first;
}

// Only one process can own a port; a few names say all there is to say about the rest.
constexpr std::size_t maximumOwnerNames = 8;

// Reduces the observations to changes of owner. Each entry holds until the next one's time, so the
// records are taken in the order the package lists them.
void portOwners(const PackageContents& contents, TimelineModel& model)
{
    model.proxyPort = proxyPort(contents);
    if (!model.proxyPort)
        return;
    const auto allowed = OBXMaskedValue::allowances(contents);
    for (const auto& record : contents.records(OBXPackageLayout::ownershipTimeline)) {
        const std::string* time = stringAt(record.value, "observedAt");
        const auto at = time ? parseTime(*time) : std::nullopt;
        const auto listeners = record.value.find("listeners");
        if (!at || listeners == record.value.end() || !listeners->is_array())
            continue;
        std::vector<std::string> names;
        std::size_t unnamed = 0;
        for (const auto& listener : *listeners) {
            // The model's port is known to be set here, so a listener without an integer port
            // compares unequal and is skipped.
            if (!listener.is_object() || integerAt(listener, "port") != model.proxyPort)
                continue;
            const std::string* executable = stringAt(listener, "executable");
            const auto pid = integerAt(listener, "pid");
            std::string name
                = (executable && !executable->empty() ? OBXMaskedValue::shown(*executable, allowed.view()).substr(0, 80)
                                                      : "unknown")
                + (pid ? " (" + std::to_string(*pid) + ")" : "");
            // The same executable and pid can appear in several listeners, for example on two
            // addresses, and is named once.
            if (std::find(names.begin(), names.end(), name) != names.end())
                continue;
            if (names.size() < maximumOwnerNames)
                names.push_back(std::move(name));
            else
                ++unnamed;
        }
        std::string owner;
        for (const auto& name : names)
            owner += (owner.empty() ? "" : ", ") + name;
        if (unnamed > 0)
            owner += " and " + std::to_string(unnamed) + " more";
        // An empty owner is stored as well, because it marks where the previous owner stopped.
        // Observations of A, A, nothing and A give three entries: A, nothing, A.
        if (model.portOwners.empty() || model.portOwners.back().owner != owner)
            model.portOwners.push_back({ *at, owner });
    }
}

} // namespace

// Tries whole seconds first, then a fraction; a text in neither form gives no value, and callers
// then leave the record out or the field unset.
std::optional<OBXTime> parseTime(std::string_view text)
{
    if (auto whole = OBXTimeText::parseInternetDateTime(text))
        return whole;
    return OBXTimeText::parseInternetDateTimeWithFraction(text);
}

TimelineModel build(const PackageContents& contents)
{
    TimelineModel model;
    if (const Json* manifest = contents.document(OBXPackageLayout::manifest)) {
        if (const std::string* started = stringAt(*manifest, "startedAt"))
            model.collectionStart = parseTime(*started);
        if (const std::string* ended = stringAt(*manifest, "endedAt"))
            model.collectionEnd = parseTime(*ended);
    }
    for (const auto& record : contents.records(OBXPackageLayout::collectionTimeline)) {
        const std::string* time = stringAt(record.value, "observedAt");
        const auto at = time ? parseTime(*time) : std::nullopt;
        if (!at)
            continue;
        // The mere presence of the key makes a record a marker, whatever its value; all other
        // timed records are samples.
        if (record.value.contains("event"))
            model.markers.push_back({ *time, *at });
        else
            model.samples.push_back(*at);
    }
    for (const auto& marker : model.markers)
        model.markerTimes.push_back(marker.at);
    // The markers themselves keep the package's order, which the chart uses to number them. Only
    // this copy is sorted, as the binary search in openAtAnyMarker requires.
    std::sort(model.markerTimes.begin(), model.markerTimes.end());
    pairWaits(contents, model);
    portOwners(contents, model);
    return model;
}

} // namespace OBXTimeline

std::optional<OBXTime> TimelineWait::lastActivityBefore(OBXTime instant) const
{
    // Activity is in ascending order, so the last match is the latest. An activity exactly at the
    // instant counts.
    std::optional<OBXTime> last;
    for (const auto at : activity)
        if (at <= instant)
            last = at;
    return last;
}

bool TimelineModel::openAtAnyMarker(const TimelineWait& wait) const
{
    // Testing the first marker at or after the start is enough: if it does not come before the
    // end, no later one does. A wait from 10:00 to 10:05 with markers at 09:50 and 10:05 is not
    // open at either, which agrees with openAt.
    const auto next = std::lower_bound(markerTimes.begin(), markerTimes.end(), wait.start);
    return next != markerTimes.end() && (!wait.end || *next < *wait.end);
}

std::optional<std::pair<OBXTime, OBXTime>> TimelineModel::span() const
{
    std::vector<OBXTime> instants(samples);
    for (const auto bound : { collectionStart, collectionEnd })
        if (bound)
            instants.push_back(*bound);
    for (const auto& marker : markers)
        instants.push_back(marker.at);
    for (const auto& wait : waits) {
        instants.push_back(wait.start);
        if (wait.end)
            instants.push_back(*wait.end);
    }
    for (const auto& owner : portOwners)
        instants.push_back(owner.from);
    // An empty vector would make minmax_element return end iterators, which must not be read.
    if (instants.empty())
        return std::nullopt;
    const auto [first, last] = std::minmax_element(instants.begin(), instants.end());
    return std::pair(*first, *last);
}
