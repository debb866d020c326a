// JSON reading with a nesting bound, and the writer of compact records and pretty documents.
#include "core/support/Json.hpp"

#include "core/support/ByteWords.hpp"
#include "core/support/Error.hpp"
#include "core/support/JsonFastPath.hpp"
#include "core/support/Utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace OBXJson {
namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// pass for a control character. This set has to agree with the word test in nextEscaped() and with
// the cases in appendString().
bool isEscaped(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\' || c == '/';
}

// Where the next character that is written escaped stands at or after `from`, else the size.
// Eight bytes at a time: strings run to tens of kilobytes and most of their bytes go out as
// they are.
std::size_t nextEscaped(std::string_view text, std::size_t from)
{
    using namespace OBXByteWords;
    // A hit only says that one of the eight bytes needs escaping, so the loop stops in front of
    // that word and the byte loop below finds the place. That loop also takes a tail shorter than
    // eight bytes: in "abcdefgh/" the first word passes and it stops at once at 8.
    while (from + sizeof(std::uint64_t) <= text.size()) {
        const std::uint64_t word = at(text, from);
        if (holdsBelow(word, 0x20) | holds(word, '"') | holds(word, '\\') | holds(word, '/'))
            break;
        from += sizeof(std::uint64_t);
    }
    while (from < text.size() && !isEscaped(text[from]))
        ++from;
    return from;
}

// Appends one value to a single growing string by recursion. take() moves the text out, so a
// writer serves for one document.
class Writer {
public:
    explicit Writer(bool indented)
        : indented_(indented)
    { }

    std::string take() { return std::move(out_); }

    // `depth` counts the arrays and objects around `value`, 0 at the top. Parsed values hold at
    // most maximumDepth nested containers, so their innermost scalars arrive here with a depth of
    // at most 512 and pass the check.
    void write(const Json& value, int depth)
    {
        if (depth > maximumDepth)
            throw OBXError::serializer("The value is nested too deeply to be written.");
        switch (value.type()) {
        case Json::value_t::null:
            out_ += "null";
            break;
        case Json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            appendNumber(value.get<std::int64_t>());
            break;
        // Kept apart from the signed case because values above the int64 maximum, such as
        // 18446744073709551615, would not survive a conversion to it.
        case Json::value_t::number_unsigned:
            appendNumber(value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            appendFloat(value.get<double>());
            break;
        case Json::value_t::string:
            appendString(value.get_ref<const std::string&>());
            break;
        case Json::value_t::array:
            writeArray(value, depth);
            break;
        case Json::value_t::object:
            writeObject(value, depth);
            break;
        case Json::value_t::binary:
        case Json::value_t::discarded:
            throw OBXError::serializer("The value holds data that JSON cannot represent.");
        }
    }

private:
    void writeArray(const Json& value, int depth)
    {
        if (value.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out_ += ',';
            first = false;
            newline(depth + 1);
            write(element, depth + 1);
        }
        newline(depth);
        out_ += ']';
    }

    // With indentation, {"a":[1]} becomes "{", then "a" : [ indented by two spaces, 1 by four, and
    // the closing brackets by two and none. Without it the text has no spaces between tokens.
    void writeObject(const Json& value, int depth)
    {
        if (value.empty()) {
            out_ += "{}";
            return;
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            if (!first)
                out_ += ',';
            first = false;
            newline(depth + 1);
            appendString(key);
            out_ += indented_ ? " : " : ":";
            write(element, depth + 1);
        }
        newline(depth);
        out_ += '}';
    }

    void newline(int depth)
    {
        if (!indented_)
            return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    // The longest 64-bit integers take 20 characters, sign included, so the conversion always fits
    // the buffer.
    template <typename Integer> void appendNumber(Integer number)
    {
        std::array<char, 32> buffer {};
        auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
        out_.append(buffer.data(), result.ptr);
    }

    // std::to_chars without a precision writes the shortest text that reads back as the same
    // double, at most 24 characters, and ignores the locale. A whole number gets no decimal point:
    // 2.0 goes out as "2" and reads back as an integer.
    void appendFloat(double number)
    {
        if (!std::isfinite(number))
            throw OBXError::serializer("Invalid number value (infinite or not a number) in JSON write.");
        // -0.0 compares equal to 0, so this assignment drops its sign.
        if (number == 0)
            number = 0; // no "-0"
        std::array<char, 64> buffer {};
        auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
        out_.append(buffer.data(), result.ptr);
    }

    void appendString(const std::string& raw)
    {
        // Strings built from product files may hold invalid UTF-8; they are written repaired.
        std::string repaired;
        // The view may come to point into `repaired`, which is therefore declared outside the
        // branch and lives until the end of the function. Valid text is written straight from
        // `raw`.
        std::string_view text = raw;
        if (!OBXUtf8::isValid(raw)) {
            repaired = OBXUtf8::decodeLossy(raw);
            text = repaired;
        }
        out_ += '"';
        static constexpr char hex[] = "0123456789abcdef";
        // Characters written as they are go out in runs.
        std::size_t runStart = 0;
        // For a/b the first stop is at 1: the run "a" goes out, then "\/", and runStart moves to
        // 2. The append after the loop writes "b", or the whole text when nothing needed escaping.
        for (std::size_t index = nextEscaped(text, 0); index < text.size(); index = nextEscaped(text, index + 1)) {
            const char c = text[index];
            out_.append(text.substr(runStart, index - runStart));
            runStart = index + 1;
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '/':
                out_ += "\\/";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default: // the other control characters
                out_ += "\\u00";
                out_ += hex[(c >> 4) & 0xF];
                out_ += hex[c & 0xF];
            }
        }
        out_.append(text.substr(runStart));
        out_ += '"';
    }

    bool indented_;
    std::string out_;
};

// The plain document builder with a nesting bound: refusing to open a level deeper than the
// bound ends the parse, so neither the parser nor any later walk of the value can overflow.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    // The false turns exceptions off in the base class: a syntax error sets the flag that
    // is_errored() reports.
    explicit DepthLimitedBuilder(Json& result)
        : json_sax_dom_parser(result, false)
    { }

    bool start_object(std::size_t elements) { return enter() && json_sax_dom_parser::start_object(elements); }
    bool start_array(std::size_t elements) { return enter() && json_sax_dom_parser::start_array(elements); }
    bool end_object()
    {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool end_array()
    {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

private:
    // The count rises before the test, so the 512th open level is accepted and the 513th refused.
    // end_object() and end_array() lower it again, which makes it a measure of nesting and not of
    // the number of containers: siblings add nothing.
    bool enter() { return ++depth_ <= maximumDepth; }
    int depth_ = 0;
};

} // namespace

std::optional<Json> parse(std::string_view text) noexcept
{
    // An absent result here does not mean bad JSON, only that the fast path declined the text. The
    // parser below then decides, so malformed text is reported absent only after both have failed.
    if (auto value = OBXJsonFastPath::parse(text))
        return value;
    try {
        Json result;
        DepthLimitedBuilder builder(result);
        // False comes back both for a syntax error and for a level refused by the builder. The
        // partly built `result` is dropped in either case.
        if (!Json::sax_parse(text.begin(), text.end(), &builder) || builder.is_errored())
            return std::nullopt;
        return result;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Json> parseObject(std::string_view text) noexcept
{
    auto value = parse(text);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// Line breaks inside strings go out as "\n" escapes and the writer adds none of its own, so a
// record stays on one line. No line end is appended.
std::string compact(const Json& value)
{
    if (!value.is_object() && !value.is_array())
        throw OBXError::serializer("Only objects and arrays can be written as one-line records.");
    Writer writer(false);
    writer.write(value, 0);
    return writer.take();
}

std::string pretty(const Json& value)
{
    Writer writer(true);
    writer.write(value, 0);
    return writer.take();
}

const Json* member(const Json& object, std::string_view key) noexcept
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    // The pointer refers into `object` and lasts only as long as that element does. A key whose
    // value is JSON null gives a valid pointer to a null value, not nullptr.
    return found == object.end() ? nullptr : &*found;
}

} // namespace OBXJson

namespace OBXSafeIO {

Bytes json(const Json& value)
{
    return OBXJson::pretty(value);
}

} // namespace OBXSafeIO
