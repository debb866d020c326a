// Parses the integers and ports of tool output, and cuts text to whole user-perceived characters.
#include "core/collection/readers/TextFields.hpp"

#include "core/privacy/Regex.hpp"

#include <unicode/brkiter.h>

#include <charconv>
#include <memory>

namespace OBXTextFields {
namespace {

template <typename Integer> std::optional<Integer> wholeNumber(std::string_view text) noexcept
{
    // from_chars takes a minus sign but no plus sign; a plus sign must be followed by a digit.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this test "+-5" would be read as -5 once the plus sign is gone.
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return std::nullopt;
    }
    Integer value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An error covers empty and overflowing text, such as "65536" for a port; the end test refuses
    // leftovers, as in "12ab".
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> decimalInteger(std::string_view text) noexcept
{
    return wholeNumber<std::int64_t>(text);
}

std::optional<std::uint16_t> port(std::string_view text) noexcept
{
    if (text.starts_with('-'))
        return std::nullopt;
    return wholeNumber<std::uint16_t>(text);
}

std::string firstCharacters(std::string_view text, std::size_t count)
{
    // Each character takes at least one byte, so text this short needs no counting.
    if (text.size() <= count)
        return std::string(text);
    const icu::UnicodeString unicode = OBXUnicode::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters)
        return {};
    characters->setText(unicode);
    // `end` is the last boundary passed, in UTF-16 units. If the text runs out early it stays at
    // the end, and everything is returned.
    std::int32_t end = characters->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t next = characters->next();
        if (next == icu::BreakIterator::DONE)
            break;
        end = next;
    }
    return OBXUnicode::toUTF8(unicode.tempSubString(0, end));
}

} // namespace OBXTextFields
