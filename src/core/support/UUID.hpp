// The collector's UUID type: random version 4 values and their canonical text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A version 4 UUID from the cryptographic random source.
class OBXUUID {
public:
    static OBXUUID random();

    // The UUID of canonical text (upper-case hexadecimal only); absent for anything else.
    static std::optional<OBXUUID> parse(std::string_view text);

    // Canonical text: 36 characters, upper-case hexadecimal in groups of 8-4-4-4-12.
    std::string text() const;

    friend bool operator==(const OBXUUID&, const OBXUUID&) = default;

private:
    explicit OBXUUID(const std::array<std::uint8_t, 16>& bytes)
        : bytes_(bytes)
    { }
    std::array<std::uint8_t, 16> bytes_;
};
