#pragma once

#include "core/support/Json.hpp"

#include <simdjson.h>

#include <optional>
#include <string_view>

// Reads the package's JSON texts several times faster than the collector's own reader, with the
// same outcome: simdjson parses, and the value is built as the collector's reader would build it
// (non-negative integers unsigned, the last of repeated keys kept). Any text simdjson refuses,
// that nests deeper than the collector's reader allows, or whose meaning the two could read
// differently ("-0"), goes to the collector's reader, so what is accepted and refused stays the
// collector's decision.
class PackageJsonReader {
public:
    std::optional<Json> parse(std::string_view text) noexcept;

private:
    simdjson::dom::parser parser_;
};
