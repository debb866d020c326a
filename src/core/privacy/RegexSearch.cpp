// The first-match search over a leased matcher, which never throws.
#include "core/privacy/RegexSearch.hpp"

namespace OBXRegexSearch {

// Searches with the thread's leased matcher and copies the group's bounds out before the lease
// ends, turning exceptions and ICU errors into an absent result.
std::optional<Span> firstMatch(
    const OBXRegex& regex, const icu::UnicodeString& text, std::int32_t start, std::int32_t group) noexcept
{
    try {
        if (start < 0 || start > text.length())
            return std::nullopt;
        OBXMatcherLease lease(regex, text);
        icu::RegexMatcher* matcher = lease.get();
        if (!matcher)
            return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        if (!matcher->find(start, status) || U_FAILURE(status))
            return std::nullopt;
        const Span found { matcher->start(group, status), matcher->end(group, status) };
        // A group that took no part has start -1 without an error: `(a)|b` on "b" matches, yet
        // group 1 is absent.
        if (U_FAILURE(status) || found.start < 0)
            return std::nullopt;
        return found;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace OBXRegexSearch
