// Turns a decrypted saved prompt record into the record the package keeps.
#include "core/privacy/PromptSanitiser.hpp"

#include "core/privacy/BinaryBodies.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/Redaction.hpp"

#include <unicode/brkiter.h>

#include <memory>

namespace OBXPrivacy {
namespace {

struct CutText {
    icu::UnicodeString kept;
    bool truncated = false;
};

// This thread's grapheme-cluster iterator, pointed at `text` while the lease lives.
class CharacterIteratorLease {
public:
    explicit CharacterIteratorLease(const icu::UnicodeString& text)
    {
        thread_local std::unique_ptr<icu::BreakIterator> shared = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            return U_SUCCESS(status) ? std::move(made) : nullptr;
        }();
        iterator_ = shared.get();
        if (iterator_)
            iterator_->setText(text);
    }
    ~CharacterIteratorLease()
    {
        if (iterator_)
            iterator_->setText(emptyText());
    }
    CharacterIteratorLease(const CharacterIteratorLease&) = delete;
    CharacterIteratorLease& operator=(const CharacterIteratorLease&) = delete;

    icu::BreakIterator* get() const noexcept { return iterator_; }

private:
    static const icu::UnicodeString& emptyText()
    {
        static const icu::UnicodeString empty;
        return empty;
    }

    icu::BreakIterator* iterator_ = nullptr;
};

// The grapheme boundary after `position`, which is one. Two ASCII characters always have one
// between them, except a carriage return and line feed, so ASCII text needs no iterator.
std::int32_t nextBoundary(const icu::UnicodeString& text, std::int32_t position, icu::BreakIterator& characters)
{
    const char16_t unit = text.charAt(position);
    if (unit < 0x80) {
        if (position + 1 == text.length())
            return text.length();
        const char16_t next = text.charAt(position + 1);
        if (next < 0x80)
            return position + (unit == u'\r' && next == u'\n' ? 2 : 1);
    }
    return characters.following(position);
}

// The first `limit` user-perceived characters of `text`.
CutText firstCharacters(icu::UnicodeString text, std::size_t limit)
{
    // Every character is at least one code unit, so a short text needs no counting.
    if (static_cast<std::size_t>(text.length()) <= limit)
        return { std::move(text), false };
    std::int32_t position = 0;
    {
        CharacterIteratorLease lease(text);
        icu::BreakIterator* characters = lease.get();
        for (std::size_t count = 0; count < limit && position < text.length(); ++count) {
            // Without the iterator the cut falls back to code points, which never keeps more.
            const std::int32_t next
                = characters ? nextBoundary(text, position, *characters) : text.moveIndex32(position, 1);
            if (next == icu::BreakIterator::DONE)
                break;
            position = next;
        }
    }
    const bool truncated = position < text.length();
    text.truncate(position);
    return { std::move(text), truncated };
}

std::string redactedString(const std::string& text, std::string_view home)
{
    return OBXUnicode::toUTF8(redactUnicode(OBXUnicode::fromUTF8(text), home));
}

// Allow-listed identifiers may be paths ("/" is an identifier character); the home directory
// is taken out of them as out of the texts.
void redactStrings(Json& value, std::string_view home)
{
    if (value.is_string()) {
        value = redactedString(value.get_ref<const std::string&>(), home);
        return;
    }
    if (value.is_object()) {
        for (auto& element : value)
            redactStrings(element, home);
    }
}

Json sanitizedSide(const Json& side, std::string_view home)
{
    const Json* encoding = OBXJson::member(side, "encoding");
    const Json* text = OBXJson::member(side, "text");
    if (!encoding || *encoding != "utf8" || !text || !text->is_string())
        return Json { { "omitted", omittedSideMessage } };
    const auto redactBodyString = [home](const std::string& value) { return redactedString(value, home); };
    // Redacted before the cut as well as after it, so that a credential or home path straddling
    // the limit leaves no head behind.
    CutText cut = firstCharacters(
        redactUnicode(removeBinaryBodies(text->get_ref<const std::string&>(), redactBodyString), home),
        promptBodyCharactersPerSide);
    if (cut.truncated)
        cut.kept = redactUnicode(cut.kept, home);
    return Json {
        { "encoding", "utf8" },
        { "text", OBXUnicode::toUTF8(cut.kept) },
        { "truncatedByCollector", cut.truncated },
    };
}

} // namespace

Json sanitizedPromptRecord(const Json& record, std::string_view home) noexcept
{
    try {
        Json result = metadata(record);
        if (!record.is_object())
            return result;
        result.erase("id");
        if (auto id = identifier(OBXJson::member(record, "id")))
            result["id"] = std::move(*id);
        if (!home.empty())
            redactStrings(result, home);
        for (const std::string_view side : { "input", "output" }) {
            if (const Json* value = OBXJson::member(record, side); value && value->is_object())
                result[std::string(side)] = sanitizedSide(*value, home);
        }
        if (const Json* truncated = OBXJson::member(record, "outputTruncated"); truncated && truncated->is_boolean())
            result["outputTruncated"] = *truncated;
        return result;
    } catch (...) {
        return Json::object();
    }
}

} // namespace OBXPrivacy
