// The RE2 options that every privacy pattern is compiled with.
#pragma once

#include <re2/re2.h>

#include <cstdint>

namespace OBXPrivacy {

// How every privacy pattern is compiled: quietly, as a pattern that fails to compile is reported
// by its user, and with room for the largest rule's automaton.
inline RE2::Options engineOptions(RE2::Options::Encoding encoding)
{
    RE2::Options options;
    options.set_encoding(encoding);
    options.set_log_errors(false);
    options.set_max_mem(std::int64_t(64) << 20);
    return options;
}

} // namespace OBXPrivacy
