#include "privacy/RegexSearch.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace OBXRegexSearch {
namespace {

const icu::UnicodeString& emptyText()
{
    static const icu::UnicodeString empty;
    return empty;
}

// The patterns are a handful of statics, so a short list searched in order beats hashing.
icu::RegexMatcher* threadMatcher(const OBXRegex& regex)
{
    thread_local std::vector<std::pair<const OBXRegex*, std::unique_ptr<icu::RegexMatcher>>> matchers;
    for (const auto& [pattern, matcher] : matchers) {
        if (pattern == &regex)
            return matcher.get();
    }
    matchers.emplace_back(&regex, regex.matcher(emptyText()));
    return matchers.back().second.get();
}

// Points the matcher back at the empty text when a search ends, so that it never keeps a
// reference to a line that is about to be freed.
class Detach {
public:
    explicit Detach(icu::RegexMatcher& matcher)
        : matcher_(matcher)
    { }
    ~Detach() { matcher_.reset(emptyText()); }
    Detach(const Detach&) = delete;
    Detach& operator=(const Detach&) = delete;

private:
    icu::RegexMatcher& matcher_;
};

} // namespace

std::optional<Span> firstMatch(
    const OBXRegex& regex, const icu::UnicodeString& text, std::int32_t start, std::int32_t group) noexcept
{
    try {
        icu::RegexMatcher* matcher = threadMatcher(regex);
        if (!matcher || start < 0 || start > text.length())
            return std::nullopt;
        matcher->reset(text);
        Detach detach(*matcher);
        UErrorCode status = U_ZERO_ERROR;
        if (!matcher->find(start, status) || U_FAILURE(status))
            return std::nullopt;
        const Span found { matcher->start(group, status), matcher->end(group, status) };
        if (U_FAILURE(status) || found.start < 0)
            return std::nullopt;
        return found;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace OBXRegexSearch
