// Making package text safe to place in the HTML report.
#pragma once

#include <string>
#include <string_view>

namespace OBXHtmlText {

// `text` made safe as HTML or SVG text and as a quoted attribute value: invalid UTF-8 repaired,
// control and reordering characters replaced by U+FFFD, and & < > " ' written as character
// references.
std::string escape(std::string_view text);

} // namespace OBXHtmlText
