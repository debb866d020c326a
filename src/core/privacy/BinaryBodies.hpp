// Removing the binary payloads embedded in a saved prompt text.
#pragma once

#include <unicode/unistr.h>

#include <functional>
#include <string>
#include <string_view>

namespace OBXPrivacy {

// A saved prompt text without its embedded binary payloads. A JSON object or array loses its
// binary-typed parts and binary-keyed values and comes back compact with sorted keys; any
// other text has its Base64 data URIs replaced by "[binary omitted]".
// `rewrite`, when given, is applied to every string of a JSON body (keys included) before the
// body is written back: the writer escapes "/" as "\/", which hides paths and URLs from text
// patterns run over the written body.
using BodyStringRewrite = std::function<std::string(const std::string&)>;
icu::UnicodeString removeBinaryBodies(std::string_view text, const BodyStringRewrite& rewrite = {}) noexcept;

} // namespace OBXPrivacy
