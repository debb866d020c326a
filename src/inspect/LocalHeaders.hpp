// The check for ZIP entries hidden from the central directory.
#pragma once

#include <cstddef>
#include <string_view>

// Local file headers that the archive's central directory does not list. A reader that walks
// local headers (a streaming unzipper) sees their entries; a directory reader does not, so the
// two may disagree on what the package holds.
namespace OBXLocalHeaders {

// How many such headers lie outside every listed entry's header and data; 0 also when the
// directory cannot be walked (the archive's own findings say why).
std::size_t countUnlisted(std::string_view archive);

} // namespace OBXLocalHeaders
