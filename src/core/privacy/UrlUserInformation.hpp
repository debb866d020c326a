// A linear-time finder for the credential rule that removes user information from URLs.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace OBXPrivacy {

// The first match at or after byte `from` of the URL user-information rule's pattern,
//   (?i)(\b[a-z][a-z0-9+.-]{0,30}:(?:\\?/){2})[^\t-\r\x{85}\p{Z}/\\?#"'<>]{0,512}@
// found by hand with the same leftmost-first choice as RE2, text before `from` counting as
// context only. `groups` receives the whole match and the scheme with its slashes (a span of
// two). Linear in the text, however densely the matches stand: the engine's fixed cost of
// placing a group, paid at every match, made a text of "a://b@" repeated thirty times slower
// than ordinary text.
bool findUrlUserInformation(std::string_view text, std::size_t from, std::span<std::string_view> groups) noexcept;

} // namespace OBXPrivacy
