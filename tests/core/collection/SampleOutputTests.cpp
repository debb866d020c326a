// The files a sample writes from a full-limits home, compared with a plain computation from the
// product files as they stand: every line decoded, split and filtered afresh, nothing cached or
// skipped. The home grows between samples as in real use, with lines that are not UTF-8 and lines
// ended by a carriage return among the new ones, and logs are rotated or changed in place.

#include "ProductHomeFixture.hpp"
#include "TestSupport.hpp"

#include "core/collection/ProductFiles.hpp"
#include "core/collection/readers/LaunchRecords.hpp"
#include "core/collection/readers/LogEvents.hpp"
#include "core/collection/readers/LogSources.hpp"
#include "core/collection/readers/TextLines.hpp"
#include "core/collection/readers/UsageReport.hpp"
#include "core/collection/session/Session.hpp"
#include "core/collection/snapshots/StallSummary.hpp"
#include "core/privacy/AgentLifecycle.hpp"
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/privacy/LogSummary.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/support/SafeIO.hpp"
#include "core/support/Utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Drops lines from the front, so the newest remain in their order. The result still points into
// the caller's text, which must outlive it.
std::vector<std::string_view> lastOf(std::vector<std::string_view> lines, std::size_t count)
{
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

// Each line gets its own newline, so "a" and "b" give "a\nb\n"; with no lines the result is a
// single newline, not an empty text.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text.empty() ? "\n" : text;
}

// What a sample should write, from the product files alone.
class PlainSample {
public:
    // Only references are kept, so the session and the product home must outlive this object. Each
    // call reads the product files as they are at that moment.
    PlainSample(const OBXSession& session, const OBXFixtures::ProductHome& product)
        : session_(session)
        , product_(product)
    { }

    // The events file of every readable log among the first 18, by name.
    std::map<std::string, std::string> eventsFiles(std::set<std::string>& lifecycle) const
    {
        std::map<std::string, std::string> files;
        auto sources = OBXLogSources::list(product_.home, product_.systemTemporaryLogs, product_.serverLogs);
        // The smaller of the two sizes is used because resize would otherwise pad a short list
        // with empty sources.
        sources.resize(std::min(sources.size(), OBXLogSources::maximumLogs));
        for (const auto& source : sources) {
            const auto tail = OBXSafeIO::readTail(source.file, source.directory, OBXLogEvents::tailLimit);
            // An unreadable log gets no entry at all, while a readable one without matching lines
            // gets a lone newline.
            if (!tail)
                continue;
            // Decoding comes before splitting, and the result needs a name because the lines below
            // are views into it.
            const std::string text = OBXUtf8::decodeLossy(*tail);
            std::vector<std::string> records;
            for (const auto line : OBXLogEvents::lastLines(text).lines) {
                std::optional<Json> record;
                // A line gives at most one record: the lifecycle reading is tried first where the
                // source asks for it, and the keyword summary only when that finds nothing.
                if (source.reading == OBXLogReading::lifecycleFirst)
                    record = OBXPrivacy::agentLifecycle(line, session_.id());
                if (!record)
                    record = OBXPrivacy::logSummary(line);
                if (!record)
                    continue;
                // The text is made before the classification is looked up, because operator[] on a
                // mutable Json object inserts a null for a missing key.
                records.push_back(OBXJson::compact(*record));
                if ((*record)["classification"] == "agent_lifecycle")
                    lifecycle.insert(records.back());
            }
            files[source.eventsName] = joined(records);
        }
        return files;
    }

    std::string sessionMetadata() const
    {
        std::vector<std::string> rows;
        for (const auto report : OBXProductFiles::sessionReports) {
            const auto bytes
                = OBXSafeIO::readTail(product_.home / report, product_.home, OBXProductFiles::sessionReportReadLimit);
            if (!bytes)
                continue;
            const std::string text = OBXUtf8::decodeLossy(*bytes);
            // The limit counts raw lines, before unusable or old ones are filtered out.
            for (const auto line : lastOf(OBXTextLines::split(text), OBXUsageReport::linesPerReport)) {
                const auto object = OBXJson::parseObject(line);
                if (!object)
                    continue;
                // The timestamp may sit in a nested "record" object; the session identifier and
                // the metadata are still taken from the outer one. The contains checks are
                // required because operator[] on a const Json object must not be given a missing
                // key.
                const Json& timeObject
                    = object->contains("record") && (*object)["record"].is_object() ? (*object)["record"] : *object;
                if (!timeObject.contains("timestamp") || !timeObject["timestamp"].is_string())
                    continue;
                const auto time = OBXTimeText::parseInternetDateTime(timeObject["timestamp"].get<std::string>());
                // The cutoff is measured from the start of the session, so it stays put from
                // sample to sample, and a row exactly on it is kept.
                if (!time || *time < session_.startedAt() - OBXUsageReport::lookBack)
                    continue;
                Json row = OBXPrivacy::metadata(*object);
                // The identifier is used only if it has the form of a UUID, and then in the form
                // captureSessionID derives for this session, not as it stands in the report.
                if (object->contains("sessionID") && (*object)["sessionID"].is_string()
                    && OBXUsageReport::isUUIDText((*object)["sessionID"].get<std::string>()))
                    row["captureSessionID"]
                        = OBXPrivacy::captureSessionID((*object)["sessionID"].get<std::string>(), session_.id());
                OBXPrivacy::admitIdentifiers(row, *object, session_.id());
                rows.push_back(OBXJson::compact(row));
            }
        }
        // The limit covers all reports together. Rows stand in report order, not time order, so
        // the surplus is taken from the earliest reports first.
        if (rows.size() > OBXUsageReport::rowLimit)
            rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(OBXUsageReport::rowLimit));
        return joined(rows);
    }

    std::string agentLaunches() const
    {
        const auto bytes = OBXSafeIO::readTail(
            product_.home / OBXProductFiles::agentLaunches, product_.home, OBXProductFiles::agentLaunchesReadLimit);
        // A missing launches file counts as empty text here, while eventsFiles skips a log it
        // cannot read.
        const std::string text = OBXUtf8::decodeLossy(bytes.value_or(""));
        std::vector<std::string> records;
        for (const auto line : lastOf(OBXTextLines::split(text), OBXLaunchRecords::lineLimit))
            if (const auto record = OBXLaunchRecords::convert(line, session_.startedAt()))
                records.push_back(OBXJson::compact(*record));
        return joined(records);
    }

private:
    const OBXSession& session_;
    const OBXFixtures::ProductHome& product_;
};

void append(const fs::path& path, std::string_view text)
{
    // Binary mode writes the bytes, carriage returns included, unchanged on every platform.
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// Lines the fixture never writes: bytes that are not UTF-8, in the middle of a keyword line and
// cut short at its end, and a line ended by a carriage return and a line feed.
void appendOddLines(const OBXFixtures::ProductHome& product, std::size_t step)
{
    const std::string stamp = OBXTimeText::iso8601(OBXTimeText::now());
    const std::string number = std::to_string(step);
    for (const auto& file : product.growingFiles) {
        if (file.kind == OBXFixtures::GrowingFile::Kind::usageReport) {
            // The fixed text ends one digit short of a UUID, and taking only the first digit of
            // the step keeps the length at 36: step 2 ends it in 4C52. The byte 0xff never occurs
            // in UTF-8, so the line has to be decoded before it is valid JSON.
            append(file.path,
                "{\"sessionID\":\"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5" + number.substr(0, 1) + "\",\"timestamp\":\""
                    + stamp + "\",\"model\":\"m\xff" + number + "\",\"statusCode\":200}\r\n");
            continue;
        }
        // 0xc3 announces a two-byte character, but the "(" after it cannot continue one; 0xe2 0x82
        // is a three-byte character cut off by the newline. The status runs from 501 to 503 over
        // the three steps.
        append(file.path,
            stamp + " ERROR upstream \xc3\x28 stream failed status=50" + number + "\n" + stamp
                + " WARN request timed out after " + number + "s\r\n" + stamp + " INFO stop \xe2\x82\n");
    }
}

// A log replaced by one half its length, as when a log is rotated and written on, and a log
// changed in place at the same size: no line of them may be carried over from before.
void rewriteLogs(const OBXFixtures::ProductHome& product)
{
    // Each flag limits its change to the first file of that kind, so the other logs keep growing
    // normally.
    bool rotated = false;
    bool changed = false;
    for (const auto& file : product.growingFiles) {
        if (!rotated && file.kind == OBXFixtures::GrowingFile::Kind::lifecycleLog) {
            const std::string text = readFile(file.path);
            // The later half is kept, so the new file may begin in the middle of a line.
            writeFile(file.path, text.substr(text.size() / 2));
            rotated = true;
        } else if (!changed && file.kind == OBXFixtures::GrowingFile::Kind::engineLog) {
            std::string text = readFile(file.path);
            // Only digits between a third and half of the text change. In a log of 600 bytes those
            // are positions 200 to 299, and the size stays 600, so a reader that compared sizes
            // alone would see no change.
            std::replace(text.begin() + static_cast<std::ptrdiff_t>(text.size() / 3),
                text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2), '1', '7');
            writeFile(file.path, text);
            changed = true;
        }
    }
}

// The events files as written, each changed in place, cut short or removed behind the session's
// back: no record may be taken from them again.
void spoilEventsFiles(const fs::path& folder, const std::map<std::string, std::string>& written)
{
    std::size_t index = 0;
    for (const auto& [name, text] : written) {
        std::string spoilt = text;
        switch (index++ % 3) {
        case 0:
            spoilt[spoilt.size() / 2] ^= 1;
            writeFile(folder / name, spoilt);
            break;
        case 1:
            spoilt.pop_back();
            writeFile(folder / name, spoilt);
            break;
        default:
            fs::remove(folder / name);
        }
    }
}

// Returns owned copies, because the text passed in is often a temporary that views would outlive.
// Order and repetition are lost on purpose of the set comparison.
std::set<std::string> linesOf(const std::string& text)
{
    std::set<std::string> lines;
    for (const auto line : OBXTextLines::split(text))
        lines.emplace(line);
    return lines;
}

} // namespace

TEST(SampleOutput, MatchesAPlainComputationWhileTheProductFilesGrow)
{
    for (const auto mix : { OBXFixtures::LineMix::typical, OBXFixtures::LineMix::everyLineRecorded }) {
        TemporaryDirectory base;
        const auto product = OBXFixtures::buildFullLimitsProductHome(base.path() / "product", OBXTimeText::now(), mix);
        fs::create_directories(base.path() / "collections");
        OBXSession session(
            false, product.home, base.path() / "collections", [] { return std::optional<OBXSecureBytes>(); });
        session.setSystemTemporaryLogs(product.systemTemporaryLogs);
        for (const auto& log : product.serverLogs)
            session.addServerLog(log);
        const PlainSample plain(session, product);

        std::set<std::string> lifecycle;
        for (std::size_t step = 1; step <= 3; ++step) {
            session.sample();
            SCOPED_TRACE("sample " + std::to_string(step));
            const auto expected = plain.eventsFiles(lifecycle);
            ASSERT_EQ(expected.size(), 18u);
            for (const auto& [name, text] : expected)
                EXPECT_EQ(readFile(session.root() / name), text) << name;
            EXPECT_EQ(readFile(session.root() / "session-metadata.jsonl"), plain.sessionMetadata());
            EXPECT_EQ(readFile(session.root() / "agent-launches.jsonl"), plain.agentLaunches());
            EXPECT_EQ(linesOf(readFile(session.root() / "agent-lifecycle.jsonl")), lifecycle);

            OBXFixtures::grow(product, OBXTimeText::now(), step);
            appendOddLines(product, step);
            if (step == 1)
                spoilEventsFiles(session.root(), expected);
            if (step == 2)
                rewriteLogs(product);
        }

        // After a marker every sample writes the stall summary, from all lifecycle records seen.
        session.markStop();
        plain.eventsFiles(lifecycle);
        std::vector<Json> events;
        for (const auto& text : lifecycle)
            events.push_back(Json::parse(text));
        const auto loggedTime = [](const Json& record) {
            const auto time = record.find("loggedTime");
            return time != record.end() && time->is_string() ? time->get<std::string>() : std::string();
        };
        std::stable_sort(events.begin(), events.end(),
            [&](const Json& left, const Json& right) { return loggedTime(left) < loggedTime(right); });
        const Json summary = Json::parse(readFile(session.root() / "stall-summary.json"));
        ASSERT_FALSE(summary["lifecycleLimitReached"].get<bool>());
        EXPECT_EQ(summary, OBXStallSummary::document(events, summary["markedAt"].get<std::string>(), false));
    }
}
