// Top-level string reads from binary, XML and old text property lists, bounded against hostile files.
#include "core/support/PropertyListStrings.hpp"

#include "core/support/TextPropertyList.hpp"
#include "core/support/Utf8.hpp"

#include <plist/plist.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>

namespace OBXPropertyListStrings {
namespace {

constexpr std::string_view binaryMagic = "bplist00";
constexpr std::size_t trailerSize = 32;

// A binary property list: a trailer at the end locates an offset table, which locates each
// object. Only the top-level dictionary and the strings it refers to are ever decoded, and each
// of them at most once, so no reference structure can make the reader recurse or multiply work.
class BinaryReader {
public:
    explicit BinaryReader(std::string_view bytes)
        : bytes_(bytes)
    { }

    std::optional<std::map<std::string, std::string>> read(std::span<const std::string_view> wanted)
    {
        if (bytes_.size() < binaryMagic.size() + trailerSize || !bytes_.starts_with(binaryMagic))
            return std::nullopt;
        const std::size_t trailer = bytes_.size() - trailerSize;
        offsetSize_ = static_cast<std::uint8_t>(bytes_[trailer + 6]);
        referenceSize_ = static_cast<std::uint8_t>(bytes_[trailer + 7]);
        const auto objectCount = number(trailer + 8, 8);
        const auto topObject = number(trailer + 16, 8);
        const auto tableOffset = number(trailer + 24, 8);
        if (!validWidth(offsetSize_) || !validWidth(referenceSize_) || !objectCount || !topObject || !tableOffset)
            return std::nullopt;
        objectCount_ = *objectCount;
        tableOffset_ = *tableOffset;
        if (objectCount_ == 0 || tableOffset_ >= trailer || (trailer - tableOffset_) / offsetSize_ < objectCount_)
            return std::nullopt;

        const auto top = objectStart(*topObject);
        if (!top || (marker(*top) >> 4) != 0xD)
            return std::nullopt;
        const auto entries = length(*top);
        if (!entries)
            return std::nullopt;
        // The key references, then as many value references.
        const auto [count, keys] = *entries;
        if (keys > tableOffset_ || count > (tableOffset_ - keys) / (2 * referenceSize_))
            return std::nullopt;

        // Keys longer than every wanted key are never decoded, and each wanted value at most once.
        std::size_t longestWanted = 0;
        for (const std::string_view key : wanted)
            longestWanted = std::max(longestWanted, key.size());
        std::map<std::string, std::string> strings;
        for (std::size_t index = 0; index < count; ++index) {
            const auto key = number(keys + index * referenceSize_, referenceSize_);
            const auto value = number(keys + (count + index) * referenceSize_, referenceSize_);
            if (!key || !value)
                return std::nullopt;
            const auto keyObject = stringObject(*key);
            if (!keyObject || keyObject->units > longestWanted)
                continue;
            std::string keyText = text(*keyObject);
            if (std::find(wanted.begin(), wanted.end(), keyText) == wanted.end() || strings.contains(keyText))
                continue;
            if (const auto valueObject = stringObject(*value))
                strings.emplace(std::move(keyText), text(*valueObject));
        }
        return strings;
    }

private:
    static bool validWidth(std::uint8_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

    std::uint8_t marker(std::size_t position) const { return static_cast<std::uint8_t>(bytes_[position]); }

    // A big-endian unsigned number of `width` bytes at `position`.
    std::optional<std::uint64_t> number(std::size_t position, std::size_t width) const
    {
        if (position > bytes_.size() || width > bytes_.size() - position)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < width; ++index)
            value = value << 8 | static_cast<std::uint8_t>(bytes_[position + index]);
        return value;
    }

    // Where object `reference` starts; only the bytes before the offset table hold objects.
    std::optional<std::size_t> objectStart(std::uint64_t reference) const
    {
        if (reference >= objectCount_)
            return std::nullopt;
        const auto offset = number(tableOffset_ + reference * offsetSize_, offsetSize_);
        if (!offset || *offset < binaryMagic.size() || *offset >= tableOffset_)
            return std::nullopt;
        return static_cast<std::size_t>(*offset);
    }

    // The element count of the object at `position` and where its content starts. Counts of 15
    // or more follow the marker as an integer object.
    std::optional<std::pair<std::size_t, std::size_t>> length(std::size_t position) const
    {
        const std::size_t small = marker(position) & 0x0F;
        if (small != 0x0F)
            return std::pair { small, position + 1 };
        if (position + 1 >= tableOffset_ || (marker(position + 1) >> 4) != 0x1)
            return std::nullopt;
        const std::size_t width = std::size_t(1) << (marker(position + 1) & 0x0F);
        if (width > 8)
            return std::nullopt;
        const auto count = number(position + 2, width);
        if (!count || *count > tableOffset_)
            return std::nullopt;
        return std::pair { static_cast<std::size_t>(*count), position + 2 + width };
    }

    // An ASCII or UTF-16 string object: its length in code units and where they start.
    struct StringObject {
        bool wide = false;
        std::size_t units = 0;
        std::size_t content = 0;
    };

    std::optional<StringObject> stringObject(std::uint64_t reference) const
    {
        const auto start = objectStart(reference);
        if (!start)
            return std::nullopt;
        const std::uint8_t type = marker(*start) >> 4;
        if (type != 0x5 && type != 0x6)
            return std::nullopt;
        const auto count = length(*start);
        if (!count)
            return std::nullopt;
        const StringObject object { type == 0x6, count->first, count->second };
        const std::size_t unitSize = object.wide ? 2 : 1;
        if (object.content > tableOffset_ || object.units > (tableOffset_ - object.content) / unitSize)
            return std::nullopt;
        return object;
    }

    std::string text(const StringObject& object) const
    {
        if (!object.wide)
            return OBXUtf8::decodeLossy(bytes_.substr(object.content, object.units));
        icu::UnicodeString wide;
        for (std::size_t index = 0; index < object.units; ++index) {
            const std::size_t at = object.content + 2 * index;
            wide.append(static_cast<char16_t>(marker(at) << 8 | marker(at + 1)));
        }
        std::string utf8;
        wide.toUTF8String(utf8);
        return utf8;
    }

    std::string_view bytes_;
    std::uint8_t offsetSize_ = 0;
    std::uint8_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
};

// The deepest nesting of array and dict elements, counted without parsing; text inside comments
// counts too, which can only make the check stricter.
int xmlNesting(std::string_view bytes)
{
    int depth = 0;
    int deepest = 0;
    for (std::size_t position = bytes.find('<'); position != std::string_view::npos;
         position = bytes.find('<', position + 1)) {
        const std::string_view tag = bytes.substr(position + 1);
        const bool closing = tag.starts_with('/');
        const std::string_view name = closing ? tag.substr(1) : tag;
        if (!name.starts_with("array") && !name.starts_with("dict"))
            continue;
        const std::size_t end = bytes.find('>', position);
        if (end == std::string_view::npos)
            break;
        if (closing)
            --depth;
        else if (bytes[end - 1] != '/')
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

struct PropertyListDeleter {
    void operator()(plist_t list) const noexcept { plist_free(list); }
};

std::optional<std::map<std::string, std::string>> readXml(
    std::string_view bytes, std::span<const std::string_view> wanted)
{
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max() || xmlNesting(bytes) > maximumXmlNesting)
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    const std::unique_ptr<void, PropertyListDeleter> list(parsed);
    if (!list || plist_get_node_type(list.get()) != PLIST_DICT)
        return std::nullopt;

    std::map<std::string, std::string> strings;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(list.get(), &iterator);
    const std::unique_ptr<void, decltype(&std::free)> ownedIterator(iterator, &std::free);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(list.get(), iterator, &key, &value);
        const std::unique_ptr<char, decltype(&std::free)> ownedKey(key, &std::free);
        if (!key)
            break;
        if (!value || plist_get_node_type(value) != PLIST_STRING
            || std::find(wanted.begin(), wanted.end(), key) == wanted.end())
            continue;
        std::uint64_t size = 0;
        if (const char* text = plist_get_string_ptr(value, &size))
            strings.emplace(key, OBXUtf8::decodeLossy(std::string_view(text, static_cast<std::size_t>(size))));
    }
    return strings;
}

// XML begins with its declaration or an element; the old text form never does at the top level,
// where it holds a dictionary.
bool isXml(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && bytes[start] == '<';
}

} // namespace

std::optional<std::map<std::string, std::string>> read(std::string_view bytes, std::span<const std::string_view> keys)
{
    try {
        if (bytes.starts_with(binaryMagic))
            return BinaryReader(bytes).read(keys);
        if (isXml(bytes))
            return readXml(bytes, keys);
        return OBXTextPropertyList::read(bytes, keys);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace OBXPropertyListStrings
