// The plain computation of the log summary that tests and the fuzzer hold the product's own to.
#pragma once

#include "core/privacy/LogNumber.hpp"
#include "core/privacy/Regex.hpp"
#include "core/support/Json.hpp"

#include <unicode/locid.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The keyword summary computed the plain way, with none of the shortcuts of the product code:
// full ICU lower-casing of every line, every pattern compiled afresh and searched from the
// first character. Tests and the fuzzer compare the product's results against it.
namespace LogSummaryReference {

inline std::optional<icu::UnicodeString> firstMatch(
    std::string_view pattern, const icu::UnicodeString& text, std::int32_t group)
{
    const OBXRegex regex(pattern);
    auto matcher = regex.matcher(text);
    if (!matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(0, status) || U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString found = matcher->group(group, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return found;
}

inline std::optional<Json> logSummary(std::string_view line)
{
    static constexpr std::array<const char*, 15> keywords { "timeout", "timed out", "cancel", "disconnect",
        "upstream dropped", "error", "failed", "finish_reason", "stream", "listen", "start", "stop", "request",
        "req post /v1/", "resp " };
    static constexpr std::array<const char*, 6> measures { "waited", "total", "keepalives", "status", "duration",
        "elapsed" };

    const icu::UnicodeString original = OBXUnicode::fromUTF8(line);
    icu::UnicodeString lowered = original;
    lowered.toLower(icu::Locale::getRoot());

    Json record = Json::object();
    for (const char* keyword : keywords) {
        if (lowered.indexOf(icu::UnicodeString::fromUTF8(keyword)) >= 0) {
            record["event"] = keyword;
            break;
        }
    }
    if (record.empty())
        return std::nullopt;
    record["classification"] = "keyword_summary";

    if (auto time = firstMatch("\\d{4}-\\d{2}-\\d{2}[T ][0-9:.+Z-]+", original, 0)) {
        // Only what forms a date and time: date, then time, fraction and zone when whole.
        auto dateTime = firstMatch("^\\d{4}-\\d{2}-\\d{2}(?:[T ][0-9]{2}:[0-9]{2}(?![0-9])(?::[0-9]{2}(?![0-9]))?"
                                   "(?:\\.[0-9]{1,9}(?![0-9]))?(?:Z|[+-][0-9]{2}(?::?[0-9]{2})?(?![0-9]))?)?",
            *time, 0);
        icu::UnicodeString cut;
        dateTime->extract(0, dateTime->moveIndex32(0, 40), cut);
        record["loggedTime"] = OBXUnicode::toUTF8(cut);
    }
    for (const char* name : measures) {
        const std::string pattern = std::string("\\b") + name + "[=: ]+([0-9]+(?:\\.[0-9]+)?)";
        if (auto digits = firstMatch(pattern, lowered, 1)) {
            if (auto value = OBXLogNumber::finite(OBXUnicode::toUTF8(*digits)))
                record[name] = *value;
        }
    }
    if (auto after = firstMatch("after [0-9]+s", lowered, 0)) {
        const std::string text = OBXUnicode::toUTF8(*after);
        if (auto value = OBXLogNumber::finite(text.substr(6, text.size() - 7)))
            record["elapsedSeconds"] = *value;
    }
    return record;
}

} // namespace LogSummaryReference
