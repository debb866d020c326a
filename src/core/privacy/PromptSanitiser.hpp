// The saved prompt record filter: metadata kept, both sides stripped of binaries, cut and redacted.
#pragma once

#include "core/support/Json.hpp"

#include <cstddef>
#include <string_view>

namespace OBXPrivacy {

// User-perceived characters (grapheme clusters) kept of each side's text.
inline constexpr std::size_t promptBodyCharactersPerSide = 256'000;

inline constexpr std::string_view omittedSideMessage = "Binary content is not included by this collector.";

// The saved record reduced to its allow-listed metadata, `id`, `outputTruncated` and the
// `input` and `output` sides: UTF-8 text with binary bodies removed, cut to
// promptBodyCharactersPerSide characters and redacted, or the omitted form.
Json sanitizedPromptRecord(const Json& record, std::string_view home) noexcept;

} // namespace OBXPrivacy
