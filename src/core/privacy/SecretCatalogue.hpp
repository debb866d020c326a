// The catalogue of secret formats and the search that finds and replaces them in a text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OBXPrivacy {

// One well-known secret format. `shape` is an RE2 pattern (linear-time, no look-around); when it
// has a capture group, group 1 is the secret and the rest only its context (a parameter name, a
// boundary). `example` is a made-up text holding one; `nearMiss` a text that resembles it and
// holds none of any format.
struct SecretFormat {
    std::string_view name;
    std::string_view shape;
    std::string_view example;
    std::string_view nearMiss;
};

std::span<const SecretFormat> secretCatalogue() noexcept;

// One secret found: `kind` indexes the catalogue; `offset` and `length` are in bytes of the text.
struct SecretMatch {
    std::size_t kind = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Every secret of every format in `text`, ordered by offset; secrets of different formats may
// overlap. The text is read as bytes; matching is linear in its length.
std::vector<SecretMatch> findSecrets(std::string_view text) noexcept;

// `text` with each run covered by a found secret replaced by "[REDACTED_KEY]"; overlapping and
// touching secrets become one replacement.
std::string withoutSecrets(std::string_view text) noexcept;

} // namespace OBXPrivacy
