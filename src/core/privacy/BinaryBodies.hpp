#pragma once

#include <unicode/unistr.h>

#include <string_view>

namespace OBXPrivacy {

// A saved prompt text without its embedded binary payloads. A JSON object or array loses its
// binary-typed parts and binary-keyed values and comes back compact with sorted keys; any
// other text has its Base64 data URIs replaced by "[binary omitted]".
icu::UnicodeString removeBinaryBodies(std::string_view text) noexcept;

} // namespace OBXPrivacy
