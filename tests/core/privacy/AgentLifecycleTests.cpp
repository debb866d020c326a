// Tests of the agent lifecycle filter: structured and engine lines, kept fields, hashes and bounds.
#include "Sha256Hex.hpp"
#include "core/privacy/AgentLifecycle.hpp"
#include "core/support/Json.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Upper case on purpose: the expected hash is taken over the lower-case form, so a filter that
// hashed the text as written would fail.
const std::string sessionUUID = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
const std::string correlation = "0123456789abcdef0123456789abcdef";

std::string lowerCased(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class AgentLifecycle : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so every test has its own
    // random identifier. Expected hashes must be computed from this member and cannot be written
    // as constants.
    const OBXUUID captureID = OBXUUID::random();

    std::optional<Json> lifecycle(std::string_view line) const { return OBXPrivacy::agentLifecycle(line, captureID); }

    // A structured line with the given members replaced (a null value removes the member).
    static std::string structured(const Json& changes = Json::object())
    {
        // The model and prompt members are there to be dropped: no expected record contains them,
        // so an exact comparison fails if either leaks through.
        Json line { { "schemaVersion", 1 }, { "event", "stream_started" }, { "sessionID", sessionUUID },
            { "correlationID", correlation }, { "timestamp", "2025-01-02T03:04:05.678Z" }, { "model", "secret-model" },
            { "prompt", "do not keep" } };
        for (const auto& [key, value] : changes.items()) {
            if (value.is_null())
                line.erase(key);
            else
                line[key] = value;
        }
        return line.dump();
    }

    Json structuredRecord(const Json& additions = Json::object()) const
    {
        // Each hash covers the capture identifier's text directly followed by the value, with no
        // separator. The session is lower-cased first, while the correlation is already lower
        // case.
        Json record { { "schemaVersion", 1 }, { "classification", "agent_lifecycle" }, { "event", "stream_started" },
            { "loggedTime", "2025-01-02T03:04:05.678Z" },
            { "sessionID", sha256Hex(captureID.text() + lowerCased(sessionUUID)) },
            { "correlationID", sha256Hex(captureID.text() + correlation) } };
        for (const auto& [key, value] : additions.items())
            record[key] = value;
        return record;
    }

    static Json engineRecord(std::string_view event, const Json& additions = Json::object())
    {
        // Every accepted engine line in these tests has to denote this one moment. Unlike the
        // structured form, the time has no fraction.
        Json record { { "schemaVersion", 1 }, { "classification", "engine_log" }, { "event", event },
            { "loggedTime", "2025-01-02T03:04:05Z" } };
        for (const auto& [key, value] : additions.items())
            record[key] = value;
        return record;
    }
};

TEST_F(AgentLifecycle, StructuredLineKeepsOnlyVocabularyTimesAndHashes)
{
    const auto record = lifecycle(structured());
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, structuredRecord());
    EXPECT_NO_THROW(OBXJson::compact(*record));
    // These seventeen names are each accepted and copied unchanged. A new event needs an entry
    // here as well as in the filter.
    for (const auto* event : { "approval_requested", "approval_resolved", "tool_started", "tool_finished",
             "stream_started", "stream_headers", "stream_first_activity", "stream_activity", "stream_terminal",
             "stream_timeout", "stream_transport_error", "stream_cancelled", "stream_empty", "stream_http_error",
             "stream_completed", "stream_interrupted", "stream_upstream_error" }) {
        const auto eventRecord = lifecycle(structured({ { "event", event } }));
        ASSERT_TRUE(eventRecord) << event;
        EXPECT_EQ((*eventRecord)["event"], event);
    }
}

TEST_F(AgentLifecycle, StructuredLineOptionalEngineAndPort)
{
    // A bad engine or port costs only that member, and the rest of the record stays. Ports run
    // from 0 to 65535, and a whole number written as 8080.0 counts while 8.5 does not. The very
    // large values check that the range is tested before any narrowing: 18446744073709551615 would
    // turn into -1 as a signed 64-bit number.
    const std::vector<std::pair<Json, Json>> cases {
        { { { "engine", "gui" }, { "port", 8080 } }, { { "engine", "gui" }, { "port", 8080 } } },
        { { { "engine", "cli" }, { "port", 0 } }, { { "engine", "cli" }, { "port", 0 } } },
        { { { "port", 65535 } }, { { "port", 65535 } } },
        { { { "port", 8080.0 } }, { { "port", 8080 } } },
        { { { "engine", "GUI" }, { "port", 70000 } }, Json::object() },
        { { { "engine", 1 }, { "port", 8.5 } }, Json::object() },
        { { { "engine", "gui " }, { "port", -1 } }, Json::object() },
        { { { "port", "8080" } }, Json::object() },
        { { { "port", true } }, Json::object() },
        { { { "port", 1e300 } }, Json::object() },
        { { { "port", 18446744073709551615u } }, Json::object() },
    };
    for (const auto& [changes, additions] : cases) {
        SCOPED_TRACE(changes.dump());
        const auto record = lifecycle(structured(changes));
        ASSERT_TRUE(record);
        EXPECT_EQ(*record, structuredRecord(additions));
        // The comparison above treats 8080 and 8080.0 as equal, so the stored type has to be
        // checked separately.
        if (record->contains("port")) {
            EXPECT_TRUE((*record)["port"].is_number_integer());
        }
    }
}

TEST_F(AgentLifecycle, StructuredLineThatFailsAnyCheckIsAbsent)
{
    // Each entry changes one member of an otherwise valid line, so the rejection can only come
    // from that member. A null removes the member, which covers the missing ones. The time needs a
    // "T", a fraction and a zone, and the correlation needs exactly 32 lower-case hex digits,
    // without even a trailing line feed.
    const std::vector<Json> rejected {
        { { "schemaVersion", 2 } },
        { { "schemaVersion", "1" } },
        { { "schemaVersion", true } },
        { { "schemaVersion", nullptr } },
        { { "event", "stream_started " } },
        { { "event", "Stream_Started" } },
        { { "event", "stream_paused" } },
        { { "event", 3 } },
        { { "sessionID", "ses_0123456789abcdef" } },
        { { "sessionID", "3F2504E04F8941D39A0C0305E82C3301" } },
        { { "sessionID", "3F2504E0-4F89-41D3-9A0C-0305E82C330G" } },
        { { "sessionID", "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}" } },
        { { "correlationID", "0123456789ABCDEF0123456789abcdef" } },
        { { "correlationID", "01234567-89ab-cdef-0123-456789abcdef" } },
        { { "correlationID", correlation + "0" } },
        { { "correlationID", correlation + "\n" } },
        { { "correlationID", correlation.substr(1) } },
        { { "timestamp", "2025-01-02T03:04:05Z" } },
        { { "timestamp", "2025-01-02 03:04:05.678Z" } },
        { { "timestamp", "2025-01-02T03:04:05.678" } },
        { { "timestamp", 1735787045 } },
        { { "timestamp", nullptr } },
    };
    for (const auto& changes : rejected) {
        SCOPED_TRACE(changes.dump());
        EXPECT_FALSE(lifecycle(structured(changes)));
    }
    // These must give no record rather than throw. The last one nests 100,000 arrays, which could
    // exhaust the stack of a parser or a destructor that recurses once per level.
    const std::vector<std::string> malformed { "{", "{}", "{\"schemaVersion\":1", "[1]", "{\"a\":\"\xff\"}",
        std::string(100'000, '{'), std::string(1, '{') + std::string(100'000, '[') };
    for (const auto& line : malformed)
        EXPECT_FALSE(lifecycle(line));
}

TEST_F(AgentLifecycle, StructuredTimestampWithOffsetIsWrittenInUTC)
{
    // Taking two and a half hours from 01:00 crosses midnight into the previous day, and the
    // fraction .5 is written out as three digits.
    const auto record = lifecycle(structured({ { "timestamp", "2025-01-02T01:00:00.5+02:30" } }));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["loggedTime"], "2025-01-01T22:30:00.500Z");
}

TEST_F(AgentLifecycle, HashesGroupWithinACollectionOnly)
{
    const auto first = lifecycle(structured({ { "event", "stream_started" } }));
    // The same session in lower case must give the same hash, so events group whichever case the
    // writer used. The third record differs only in its capture identifier, and both of its hashes
    // must change.
    const auto second
        = lifecycle(structured({ { "event", "stream_completed" }, { "sessionID", lowerCased(sessionUUID) } }));
    const auto elsewhere = OBXPrivacy::agentLifecycle(structured(), OBXUUID::random());
    ASSERT_TRUE(first && second && elsewhere);
    EXPECT_EQ((*first)["correlationID"], (*second)["correlationID"]);
    EXPECT_EQ((*first)["sessionID"], (*second)["sessionID"]);
    EXPECT_NE((*first)["correlationID"], (*elsewhere)["correlationID"]);
    EXPECT_NE((*first)["sessionID"], (*elsewhere)["sessionID"]);
}

// A field is kept only when its value is in that field's own list, and a refused value drops the
// field, not the line: "task" is a permission but not a mode. Session identifiers need the exact
// prefix "ses_" and a bounded length: 12 characters after it pass, while 7 and 65 do not.
TEST_F(AgentLifecycle, EngineLineKeepsAllowedFields)
{
    // Mixed case: the engine identifier is hashed exactly as written.
    const std::string session = "ses_AbCdEf123456";
    // The timestamp has to come before the message, and fields count only after the message, so an
    // earlier "mode=primary" is lost. The first message names the event and a later one is
    // ignored, whereas for a repeated mode the last valid value wins: all, bogus, subagent gives
    // subagent. Words are split at Unicode blanks too, such as U+3000 and U+0085. A stray 0xff
    // byte spoils just the word it touches, which loses the line only if that word is the
    // timestamp or the message.
    const std::vector<std::pair<std::string, std::optional<Json>>> cases {
        { "INFO timestamp=2025-01-02T03:04:05Z service=permission message=asking permission=bash mode=primary "
          "action.action=ask session.id="
                + session,
            engineRecord("asking",
                { { "permission", "bash" }, { "mode", "primary" }, { "decision", "ask" },
                    { "agentSession", sha256Hex(captureID.text() + session) } }) },
        { "timestamp=2025-01-02T03:04:05Z message=stream session.id=ses_abcdefg", engineRecord("stream") },
        { "timestamp=2025-01-02T03:04:05Z message=stream session.id=SES_abcdefghijkl", engineRecord("stream") },
        { "timestamp=2025-01-02T03:04:05Z message=stream session.id=ses_" + std::string(65, 'a'),
            engineRecord("stream") },
        { "timestamp=2025-01-02T03:04:05Z message=evaluated permission=webfetch action.action=deny",
            engineRecord("evaluated", { { "decision", "deny" } }) },
        { "timestamp=2025-01-02T03:04:05Z message=loop service=session status=ok", engineRecord("loop") },
        { "timestamp=2025-01-02T05:04:05+02:00\t\u3000message=cancel  mode=all mode=bogus mode=subagent =x mode= "
          "permission=read=x",
            engineRecord("cancel", { { "mode", "subagent" } }) },
        { "timestamp=2025-01-02T03:04:05Z message=stream permission=read message=asking",
            engineRecord("stream", { { "permission", "read" } }) },
        { "timestamp=2025-01-02T03:04:05Z mode=primary message=stream", engineRecord("stream") },
        { "timestamp=2025-01-02T03:04:05Z\u00a0message=stream\u2028mode=task\u0085permission=task",
            engineRecord("stream", { { "permission", "task" } }) },
        { "message=stream timestamp=2025-01-02T03:04:05Z", std::nullopt },
        { "timestamp=2025-01-02T03:04:05.678Z message=stream", std::nullopt },
        { "timestamp=2025-01-02T03:04:05 message=stream", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z message=Stream", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z message=streaming", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z Message=stream", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z xmessage=stream", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z", std::nullopt },
        { "", std::nullopt },
        { " \t ", std::nullopt },
        { " {\"schemaVersion\":1}", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z\xff message=stream", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z message=stream\xff", std::nullopt },
        { "timestamp=2025-01-02T03:04:05Z message=stream \xffmode=all mode=all\xff", engineRecord("stream") },
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const auto record = lifecycle(line);
        // Comparing the optionals covers both outcomes, as two empty ones are equal. A mismatch
        // ends the test here, so later cases are not run.
        ASSERT_EQ(record, expected);
        if (record) {
            EXPECT_NO_THROW(OBXJson::compact(*record));
        }
    }
}

TEST_F(AgentLifecycle, StructuredLineIsNeverReadAsEngineLine)
{
    // The very first byte decides the form. A line starting with "{" that is not JSON is dropped
    // without a second try, while one leading blank makes the same text an engine line whose
    // unknown words are skipped.
    EXPECT_FALSE(lifecycle("{not json} timestamp=2025-01-02T03:04:05Z message=stream"));
    EXPECT_TRUE(lifecycle(" {not json} timestamp=2025-01-02T03:04:05Z message=stream"));
}

TEST_F(AgentLifecycle, HugeLinesEndWithABoundedRecord)
{
    // Runs of a million blanks and a word of a million letters stand between the parts, and the
    // mode at the far end must still be found. The record stays as small as for a short line.
    const std::string blanks(1'000'000, ' ');
    const auto record = lifecycle("timestamp=2025-01-02T03:04:05Z" + blanks + "message=loop" + blanks
        + std::string(1'000'000, 'x') + " mode=all");
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, engineRecord("loop", { { "mode", "all" } }));
    // Here the key is only the tail of one huge word and there is no timestamp, so nothing is
    // returned. The size would also make a scan whose cost grows with the square of the length
    // noticeably slow.
    EXPECT_FALSE(lifecycle(std::string(3'000'000, 'm') + "message="));
}

} // namespace
