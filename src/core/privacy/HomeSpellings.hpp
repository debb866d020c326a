// The spellings of the user's home directory that redaction replaces by "~".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace OBXPrivacy {

// One spelling of the home and the separator it writes between names ("/", "\/", "%2F", ...).
// Wherever the separator stands, the text may repeat it or add "." steps ("//", "/./").
struct HomeSpelling {
    std::string text;
    std::string separator;
    auto operator<=>(const HomeSpelling&) const = default;
};

// Every way the user's home directory can stand in a kept string: the path as given, its
// lexically normal form and the form its links resolve to, each also percent-encoded and
// JSON-escaped, with repeated separators and "." steps, matched in any letter case. All of them
// are replaced by "~".
class HomeSpellings {
public:
    HomeSpellings() = default;
    // Resolving the links reads the file system once, here. A relative path is taken from the
    // working directory; the root directory and an empty path have no spellings.
    explicit HomeSpellings(std::string_view home);

    bool empty() const noexcept { return spellings_.empty(); }
    const std::vector<HomeSpelling>& spellings() const noexcept { return spellings_; }

    // Replaces every spelling in `text` (valid UTF-8) by "~"; false when the pattern did not compile.
    bool replaceIn(std::string& text) const;

    // Whether redacted(`text`) is `text` itself: valid UTF-8 in which no spelling can match. Tells
    // so without the engine, for most texts.
    bool leavesUnchanged(std::string_view text) const;

    // `text` (UTF-8, or JSON serialised by our writer) with every spelling replaced by "~".
    // A spelling in JSON text is a run of whole characters and escapes, so the text stays valid.
    // Invalid UTF-8 comes back repaired with U+FFFD.
    std::string redacted(std::string_view text) const;

    // The first three characters of a spelling, lower-cased, one byte each, and the mask of
    // those it has; no value when one of them is not ASCII.
    struct Start {
        std::optional<std::uint32_t> packed;
        std::uint32_t mask = 0;
    };

private:
    std::vector<HomeSpelling> spellings_;
    // One for each spelling, in the same order: most places a spelling could start are ruled out
    // by these alone.
    std::vector<Start> starts_;
    std::shared_ptr<const re2::RE2> pattern_;
};

// The spellings of `home`, made once per home and thread and kept for the next call.
const HomeSpellings& homeSpellings(std::string_view home);

// The lexically normal absolute form of a home path: no "." or ".." steps, no repeated or
// trailing slashes.
std::string normalHome(std::string_view home);

} // namespace OBXPrivacy
