// The reader of a bundle's Info.plist strings, in any of the three property-list forms.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Reads the top-level string values of a bundle's property list without building the whole tree,
// so that a hostile file (deep nesting, containers shared many times over) costs no more than its
// size.
namespace OBXPropertyListStrings {

// Nesting deeper than this in an XML property list is refused outright.
inline constexpr int maximumXmlNesting = 128;

// The string values under `keys` of the top-level dictionary of an XML, binary or old text form
// property list; absent when `bytes` are not such a property list or its top level is not a
// dictionary. Keys that are missing or hold other kinds of values are left out.
std::optional<std::map<std::string, std::string>> read(std::string_view bytes, std::span<const std::string_view> keys);

} // namespace OBXPropertyListStrings
