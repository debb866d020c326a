// Draws the timeline model as the HTML report's inline SVG chart.
#include "inspect/TimelineSvg.hpp"

#include "inspect/HtmlText.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

namespace OBXTimelineSvg {
namespace {

// Lengths are units of the SVG's viewBox, which the browser scales to the page. The gutter on the
// left holds the row labels, and 20 units stay free on the right, leaving 1100 - 170 - 20 = 910
// for the plot.
constexpr double width = 1100;
constexpr double gutter = 170;
constexpr double plotWidth = width - gutter - 20;
constexpr double axisHeight = 42;
constexpr double laneHeight = 9;
constexpr double laneGap = 2;
constexpr double sessionGap = 10;
constexpr std::size_t maximumSessions = 12;
// A package's retained lifecycle is bounded; the drawing is bounded on top of that.
constexpr std::size_t maximumBars = 3000;
// The latest markers are drawn, and each open wait's quiet time up to them, within bounds.
constexpr std::size_t maximumMarkers = 40;
// This limit and the next hold for the whole drawing, not for each wait or row. What exceeds them
// is counted and named in the caption.
constexpr std::size_t maximumQuietLines = 600;
constexpr std::size_t maximumPortBands = 1000;
// One lane per kind, in this order. The names must match TimelineWait::kind exactly, because a
// wait of a kind not listed here gets no bar.
constexpr std::array<std::string_view, 3> kinds = { "stream", "tool", "approval" };
constexpr std::size_t ownerColours = 6;

// One decimal keeps the markup short and is fine enough for a drawing 1100 units wide.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Cuts the time of day out of the UTC text: eight characters from position 11 for "14:30:05", five
// for "14:30".
std::string clock(OBXTime instant, bool seconds)
{
    const std::string text = OBXTimeText::iso8601(std::chrono::floor<std::chrono::seconds>(instant));
    return text.substr(11, seconds ? 8 : 5);
}

// Takes the first eight characters without checking that they are hexadecimal digits, so the
// callers escape the text they build from it.
std::string shortHash(const std::string& hash)
{
    return hash.substr(0, 8);
}

// Maps instants to horizontal positions in the plot and tells whether something falls within the
// drawn range.
class Canvas {
public:
    // An empty or reversed range is stretched to one second, so that x never divides by zero and
    // clamp gets its bounds in order.
    Canvas(OBXTime from, OBXTime to)
        : from_(from)
        , to_(to <= from ? from + std::chrono::seconds(1) : to)
    { }

    // Instants outside the range land on the nearest edge, which cuts a bar that crosses it.
    // Callers must test inRange or overlaps first, or things wholly outside would pile up at the
    // edges. In a range from 10:00 to 11:00, 10:30 gives 170 + 0.5 * 910 = 625.
    double x(OBXTime instant) const
    {
        const auto clamped = std::clamp(instant, from_, to_);
        const double share = std::chrono::duration<double>(clamped - from_).count()
            / std::chrono::duration<double>(to_ - from_).count();
        return gutter + share * plotWidth;
    }
    bool inRange(OBXTime instant) const { return instant >= from_ && instant <= to_; }
    // Both bounds are inclusive, so a span that merely touches the edge of the range counts as
    // overlapping.
    bool overlaps(OBXTime start, OBXTime end) const { return end >= from_ && start <= to_; }
    OBXTime from() const { return from_; }
    OBXTime to() const { return to_; }

private:
    OBXTime from_;
    OBXTime to_;
};

// About eight ticks whatever the span, from a second to ten thousand years.
std::int64_t tickStep(const Canvas& canvas)
{
    // The first step that fits at most eight whole times into the span is taken. For one hour, 300
    // seconds would fit 12 times, so the step is 600 with 6 intervals.
    constexpr std::array<std::int64_t, 16> steps
        = { 1, 5, 10, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400 };
    const auto span = std::chrono::duration_cast<std::chrono::seconds>(canvas.to() - canvas.from()).count();
    for (const auto candidate : steps)
        if (span / candidate <= 8)
            return candidate;
    // Spans of nine days or more use whole days. Thirty days give 30 / 8 + 1 = 4 days per tick;
    // the added one rounds up and keeps the step above zero.
    const std::int64_t days = span / 86400 / 8 + 1;
    return days * 86400;
}

// A tick names its day when the drawing spans more than one.
std::string tickLabel(std::chrono::sys_seconds tick, std::int64_t step, bool severalDays)
{
    // The step decides how much is shown: the date alone from a day upwards, seconds only below a
    // minute. If the drawing covers several days, 14:30 on 5 March reads "03-05 14:30".
    const std::string text = OBXTimeText::iso8601(tick);
    if (step >= 86400)
        return text.substr(0, 10);
    const std::string time = text.substr(11, step < 60 ? 8 : 5);
    return severalDays ? text.substr(5, 5) + " " + time : time;
}

std::string axis(const Canvas& canvas, double height)
{
    const std::int64_t step = tickStep(canvas);
    // Compares calendar days in UTC, so ten minutes across midnight count as several days and the
    // labels carry dates.
    const bool severalDays
        = std::chrono::floor<std::chrono::days>(canvas.from()) != std::chrono::floor<std::chrono::days>(canvas.to());
    std::string out = "<g class=\"axis\">";
    const auto first = std::chrono::ceil<std::chrono::seconds>(canvas.from()).time_since_epoch().count();
    // Ticks fall on multiples of the step, not on the start of the drawing. With a first second of
    // 1007 and a step of 60 the offset is 47, and the first tick is 1007 + 60 - 47 = 1020. The
    // second modulo keeps the offset from being negative for times before 1970.
    const auto offset = ((first % step) + step) % step;
    auto tick = std::chrono::sys_seconds(std::chrono::seconds(offset == 0 ? first : first + step - offset));
    for (; tick <= canvas.to(); tick += std::chrono::seconds(step)) {
        const double x = canvas.x(tick);
        const std::string at = number(x);
        out += "<line class=\"grid\" x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + number(axisHeight - 6) + "\" y2=\""
            + number(height) + "\"/>";
        // Labels near either edge are anchored inwards so that they stay inside the drawing.
        const char* anchor = x > width - 50 ? "end" : x < gutter + 30 ? "start" : "middle";
        out += "<text class=\"tick\" x=\"" + at + "\" y=\"14\" text-anchor=\"" + anchor + "\">"
            + OBXHtmlText::escape(tickLabel(tick, step, severalDays)) + "</text>";
    }
    return out + "</g>";
}

// Sessions with a wait open at a marker first, then in order of appearance.
std::vector<std::string> drawnSessions(const TimelineModel& model)
{
    // The views point into the sessions of the model's waits, which stay unchanged while the set
    // is in use.
    std::set<std::string_view> stalled;
    for (const auto& wait : model.waits)
        if (model.openAtAnyMarker(wait))
            stalled.insert(wait.session);
    std::vector<std::string> sessions;
    // The first pass takes the sessions with a wait open at a marker and the second fills up with
    // the rest, so the limit drops sessions without such a wait first.
    for (const bool open : { true, false })
        for (const auto& session : model.sessions)
            if (sessions.size() < maximumSessions && stalled.contains(session) == open)
                sessions.push_back(session);
    return sessions;
}

std::string waitTitle(const TimelineWait& wait)
{
    std::string title = wait.kind + " in session " + shortHash(wait.session) + ", request "
        + shortHash(wait.correlation) + ": " + wait.startEvent + " at " + clock(wait.start, true);
    title += wait.end ? ", " + wait.endEvent + " at " + clock(*wait.end, true) : ", no end seen";
    // Escaped once as a whole, because the event names and hashes come from the package.
    return OBXHtmlText::escape(title);
}

// Draws one chart. The counters of drawn and skipped items are not reset, so an object is meant
// for a single render.
class Drawing {
public:
    Drawing(const TimelineModel& model, const Canvas& canvas)
        : model_(model)
        , canvas_(canvas)
    { }

    std::string render(std::string_view caption)
    {
        const auto sessions = drawnSessions(model_);
        // Runs down the drawing as rows are added. Two sessions take 2 * (3 * 11 + 10) = 86 units,
        // so with the axis, the samples row and a port row it reaches 42 + 22 + 86 + 24 = 174, and
        // the height is 178.
        double y = axisHeight;
        // The rows are built before the opening tag is written, because only then is the height
        // known for the viewBox, the grid lines and the markers. Building them also fills the
        // skipped counters that the caption reads.
        std::string body;
        body += collectionWindow();
        body += samplesRow(y);
        y += 22;
        for (std::size_t index = 0; index < sessions.size(); ++index) {
            body += sessionRows(sessions[index], y);
            y += static_cast<double>(kinds.size()) * (laneHeight + laneGap) + sessionGap;
        }
        if (model_.proxyPort) {
            body += portRow(y);
            y += 24;
        }
        const double height = y + 4;
        std::string out = "<figure class=\"timeline\"><svg role=\"img\" viewBox=\"0 0 " + number(width) + " "
            + number(height) + "\" width=\"100%\">";
        out += "<title>" + OBXHtmlText::escape(caption) + "</title>";
        // SVG paints in document order: the grid lies under the rows, and the marker lines run
        // over them.
        out += axis(canvas_, height) + body + markers(height) + "</svg>";
        out += "<figcaption>" + OBXHtmlText::escape(caption);
        if (model_.sessions.size() > sessions.size())
            out += " " + std::to_string(model_.sessions.size() - sessions.size()) + " further sessions are not drawn.";
        if (skippedBars_ > 0)
            out += " " + std::to_string(skippedBars_) + " further waits are not drawn.";
        // The index of the first drawn marker is also the number of markers left out before it.
        if (firstDrawnMarker_ > 0)
            out += " The " + std::to_string(firstDrawnMarker_) + " earliest stall markers are not drawn.";
        if (skippedQuietLines_ > 0)
            out += " " + std::to_string(skippedQuietLines_) + " further quiet times are not drawn.";
        if (skippedPortBands_ > 0)
            out += " " + std::to_string(skippedPortBands_) + " further changes of the port's owner are not drawn.";
        return out + "</figcaption></figure>";
    }

private:
    std::string collectionWindow() const
    {
        // The window needs both bounds; with only one of them known nothing is drawn.
        if (!model_.collectionStart || !model_.collectionEnd
            || !canvas_.overlaps(*model_.collectionStart, *model_.collectionEnd))
            return "";
        const double left = canvas_.x(*model_.collectionStart);
        return "<rect class=\"collection\" x=\"" + number(left) + "\" y=\"" + number(axisHeight - 6) + "\" width=\""
            + number(std::max(1.0, canvas_.x(*model_.collectionEnd) - left)) + "\" height=\"100%\"><title>"
            + "the collection</title></rect>";
    }

    std::string samplesRow(double y) const
    {
        std::string out = label("Samples", y + 11);
        // One line per pixel column at most, however many samples share it.
        std::set<long> columns;
        for (const auto at : model_.samples)
            if (canvas_.inRange(at) && columns.insert(static_cast<long>(canvas_.x(at))).second)
                out += "<line class=\"sample\" x1=\"" + number(canvas_.x(at)) + "\" x2=\"" + number(canvas_.x(at))
                    + "\" y1=\"" + number(y + 2) + "\" y2=\"" + number(y + 16) + "\"/>";
        return out;
    }

    std::string sessionRows(const std::string& session, double y)
    {
        // Each lane's background is written before its bars, which would otherwise be hidden
        // beneath it.
        std::string out = label("Session " + shortHash(session), y + 12);
        for (std::size_t lane = 0; lane < kinds.size(); ++lane) {
            const double top = y + static_cast<double>(lane) * (laneHeight + laneGap);
            out += "<rect class=\"lane\" x=\"" + number(gutter) + "\" y=\"" + number(top) + "\" width=\""
                + number(plotWidth) + "\" height=\"" + number(laneHeight) + "\"/>";
            for (const auto& wait : model_.waits)
                if (wait.session == session && wait.kind == kinds[lane])
                    out += bar(wait, top);
        }
        return out;
    }

    std::string bar(const TimelineWait& wait, double top)
    {
        // A wait without an end is drawn to the right edge.
        const OBXTime end = wait.end.value_or(canvas_.to());
        if (!canvas_.overlaps(wait.start, end))
            return "";
        const bool open = model_.openAtAnyMarker(wait);
        // Tested after the overlap, so that only waits belonging in this range use up the limit or
        // are reported as not drawn.
        if (drawnBars_ >= maximumBars) {
            ++skippedBars_;
            return "";
        }
        ++drawnBars_;
        const double left = canvas_.x(wait.start);
        // Gives very short waits a visible width of at least 1.5 units.
        const double right = std::max(left + 1.5, canvas_.x(end));
        // The kind can stand in the class unescaped, since sessionRows passes only waits whose
        // kind equals an entry of kinds.
        std::string out = "<rect class=\"wait " + wait.kind + (open ? " open-at-marker" : "")
            + (wait.end ? "" : " unended") + "\" x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\""
            + number(right - left) + "\" height=\"" + number(laneHeight) + "\"><title>" + waitTitle(wait)
            + "</title></rect>";
        if (open)
            out += lastActivity(wait, top);
        return out;
    }

    // For each marker the wait was open at: a dashed line from its last activity (or its start)
    // to the marker, and a dot at the last activity.
    std::string lastActivity(const TimelineWait& wait, double top)
    {
        std::string out;
        const std::string middle = number(top + laneHeight / 2);
        // Starts at the first drawn marker, as a quiet line to one that is left out would end at
        // nothing.
        for (std::size_t index = firstDrawnMarker_; index < model_.markers.size(); ++index) {
            const auto& marker = model_.markers[index];
            if (!wait.openAt(marker.at))
                continue;
            // The loop goes on after the limit is reached so that the caption can state the full
            // number skipped.
            if (drawnQuietLines_ >= maximumQuietLines) {
                ++skippedQuietLines_;
                continue;
            }
            ++drawnQuietLines_;
            const auto last = wait.lastActivityBefore(marker.at);
            const double from = canvas_.x(last.value_or(wait.start));
            out += "<line class=\"idle\" x1=\"" + number(from) + "\" x2=\"" + number(canvas_.x(marker.at)) + "\" y1=\""
                + middle + "\" y2=\"" + middle + "\"/>";
            // A line may begin at the clamped left edge, but a dot there would claim an activity
            // at the wrong time. A wait that had no activity gets the line from its start and no
            // dot.
            if (last && canvas_.inRange(*last))
                out += "<circle class=\"last-activity\" cx=\"" + number(from) + "\" cy=\"" + middle
                    + "\" r=\"3.5\"><title>" + OBXHtmlText::escape("last activity at " + clock(*last, true))
                    + "</title></circle>";
        }
        return out;
    }

    // Each band lasts until the next change of owner, and the last one until the end of the
    // collection or, if that is unknown, of the drawing.
    std::string portRow(double y)
    {
        std::string out = label("Port " + std::to_string(*model_.proxyPort), y + 12);
        std::vector<std::string> owners;
        for (std::size_t index = 0; index < model_.portOwners.size(); ++index) {
            const auto& owner = model_.portOwners[index];
            const OBXTime end = index + 1 < model_.portOwners.size() ? model_.portOwners[index + 1].from
                                                                     : model_.collectionEnd.value_or(canvas_.to());
            if (!canvas_.overlaps(owner.from, end))
                continue;
            if (drawnPortBands_ >= maximumPortBands) {
                ++skippedPortBands_;
                continue;
            }
            ++drawnPortBands_;
            std::string colour = "owner-none";
            if (!owner.owner.empty()) {
                // Colours are given out in the order in which owners first appear among the drawn
                // bands, so a returning owner gets its colour back. With six colours the seventh
                // owner shares the first one's, and the title still tells them apart.
                auto found = std::find(owners.begin(), owners.end(), owner.owner);
                if (found == owners.end())
                    found = owners.insert(owners.end(), owner.owner);
                colour = "owner-" + std::to_string(static_cast<std::size_t>(found - owners.begin()) % ownerColours);
            }
            const double left = canvas_.x(owner.from);
            out += "<rect class=\"port " + colour + "\" x=\"" + number(left) + "\" y=\"" + number(y + 2) + "\" width=\""
                + number(std::max(1.5, canvas_.x(end) - left)) + "\" height=\"14\"><title>"
                + OBXHtmlText::escape(
                    (owner.owner.empty() ? "nothing listening" : owner.owner) + " from " + clock(owner.from, true))
                + "</title></rect>";
        }
        return out;
    }

    // The label uses the marker's place in the whole model, so numbers stay the same when earlier
    // markers are left out: with 45 markers the first one drawn is "Stall 6".
    std::string markers(double height) const
    {
        std::string out;
        for (std::size_t index = firstDrawnMarker_; index < model_.markers.size(); ++index) {
            const auto& marker = model_.markers[index];
            if (!canvas_.inRange(marker.at))
                continue;
            const double x = canvas_.x(marker.at);
            const std::string at = number(x);
            // A label at either end of the plot is anchored inwards so that it stays readable.
            const char* anchor = x > width - 60 ? "end" : x < gutter + 30 ? "start" : "middle";
            out += "<g class=\"marker\"><line x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + number(axisHeight - 8)
                + "\" y2=\"" + number(height) + "\"/><text x=\"" + at + "\" y=\"" + number(axisHeight - 10)
                + "\" text-anchor=\"" + anchor + "\">" + OBXHtmlText::escape("Stall " + std::to_string(index + 1))
                + "</text><title>" + OBXHtmlText::escape("Stall marked at " + marker.text) + "</title></g>";
        }
        return out;
    }

    // The text ends 8 units before the plot, and y is its baseline, which is why callers pass a
    // value below the top of their row.
    static std::string label(const std::string& text, double y)
    {
        return "<text class=\"row-label\" x=\"" + number(gutter - 8) + "\" y=\"" + number(y) + "\" text-anchor=\"end\">"
            + OBXHtmlText::escape(text) + "</text>";
    }

    // Both are references, so the model and the canvas must outlive the drawing.
    const TimelineModel& model_;
    const Canvas& canvas_;
    // Reads model_, which must therefore stay declared before it, since members are initialised in
    // the order of declaration. 45 markers give 5; up to 40 give 0.
    std::size_t firstDrawnMarker_ = model_.markers.size() > maximumMarkers ? model_.markers.size() - maximumMarkers : 0;
    std::size_t drawnBars_ = 0;
    std::size_t skippedBars_ = 0;
    std::size_t drawnQuietLines_ = 0;
    std::size_t skippedQuietLines_ = 0;
    std::size_t drawnPortBands_ = 0;
    std::size_t skippedPortBands_ = 0;
};

} // namespace

std::string render(const TimelineModel& model, OBXTime from, OBXTime to, std::string_view caption)
{
    // The canvas is a named local because the drawing keeps a reference to it for as long as it
    // renders.
    const Canvas canvas(from, to);
    return Drawing(model, canvas).render(caption);
}

} // namespace OBXTimelineSvg
