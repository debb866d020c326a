// Shared ICU patterns and the Unicode helpers that the privacy filters match text with.
#pragma once

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One ICU pattern compiled once and shared between threads; each use gets its own matcher.
// A pattern that does not compile is kept as invalid: searches find nothing and replacements
// leave the text unchanged, so the rule it belongs to is skipped.
class OBXRegex {
public:
    explicit OBXRegex(std::string_view pattern, std::uint32_t flags = 0) noexcept;

    bool valid() const noexcept { return pattern_ != nullptr; }

    // A matcher over `text`, which must outlive it; null when the pattern is invalid.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const;

    bool search(const icu::UnicodeString& text) const;

    // ICU replacement template: "$1" is a group, "\" escapes.
    icu::UnicodeString replaceAll(const icu::UnicodeString& text, const icu::UnicodeString& replacement) const;

private:
    friend class OBXMatcherLease;
    std::shared_ptr<const icu::RegexPattern> pattern_;
};

// This thread's reusable matcher for one pattern, pointed at `text` while the lease lives, so a
// hot loop pays neither compilation nor matcher allocation per text. `text` must outlive the
// lease; hold at most one lease per pattern per thread at a time.
class OBXMatcherLease {
public:
    OBXMatcherLease(const OBXRegex& regex, const icu::UnicodeString& text) noexcept;
    ~OBXMatcherLease();
    OBXMatcherLease(const OBXMatcherLease&) = delete;
    OBXMatcherLease& operator=(const OBXMatcherLease&) = delete;

    // Null when the pattern is invalid or no matcher could be made.
    icu::RegexMatcher* get() const noexcept { return matcher_; }

private:
    icu::RegexMatcher* matcher_ = nullptr;
};

namespace OBXUnicode {

icu::UnicodeString fromUTF8(std::string_view text);
std::string toUTF8(const icu::UnicodeString& text);

// Whether every code unit of `text` is ASCII; true for a bogus or empty text.
bool isAscii(const icu::UnicodeString& text) noexcept;

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view text);

} // namespace OBXUnicode
