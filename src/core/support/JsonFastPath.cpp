// The simdjson fast path of the JSON reader, converted to the very values the parser builds.
#include "core/support/JsonFastPath.hpp"

#include <simdjson.h>

#include <cstdint>
#include <string>

namespace OBXJsonFastPath {
namespace {

// A larger text goes to the parser, so that the buffers each thread keeps stay small.
constexpr std::size_t largestText = 256 * 1024;

// Copies a simdjson tree into a Json value and notes on the way what makes the result unusable.
// The flags are never reset, so each parse needs a fresh one.
struct Conversion {
    // The parser keeps "-0" as a signed integer; simdjson cannot tell it from "0".
    bool sawZeroInteger = false;
    // Once set, enter() refuses every further container, so the rest of the walk yields empty
    // ones, and parse() discards the whole value.
    bool tooDeep = false;

    // `depth` counts the arrays and objects around `element`, as the parser does.
    Json build(simdjson::dom::element element, int depth)
    {
        switch (element.type()) {
        case simdjson::dom::element_type::ARRAY: {
            Json array = Json::array();
            if (!enter(depth))
                return array;
            auto& items = array.get_ref<Json::array_t&>();
            for (const auto child : simdjson::dom::array(element))
                items.push_back(build(child, depth + 1));
            return array;
        }
        case simdjson::dom::element_type::OBJECT: {
            Json object = Json::object();
            if (!enter(depth))
                return object;
            auto& members = object.get_ref<Json::object_t&>();
            // Assigning through the key lets the last of several duplicate keys win.
            for (const auto field : simdjson::dom::object(element))
                members[std::string(field.key)] = build(field.value, depth + 1);
            return object;
        }
        case simdjson::dom::element_type::INT64: {
            const auto number = std::int64_t(element);
            if (number < 0)
                return Json(number);
            sawZeroInteger = sawZeroInteger || number == 0;
            // Non-negative integers are stored as unsigned, the type the parser gives them, so 5
            // has the same type whichever way it was read.
            return Json(static_cast<std::uint64_t>(number));
        }
        case simdjson::dom::element_type::UINT64:
            return Json(std::uint64_t(element));
        case simdjson::dom::element_type::DOUBLE:
            return Json(double(element));
        case simdjson::dom::element_type::STRING:
            return Json(std::string(std::string_view(element)));
        case simdjson::dom::element_type::BOOL:
            return Json(bool(element));
        case simdjson::dom::element_type::NULL_VALUE:
            break;
        }
        return Json(nullptr);
    }

    bool enter(int depth)
    {
        // `depth` is 0 at the top, so 512 nested containers pass and the 513th, entered with depth
        // 512, does not.
        tooDeep = tooDeep || depth + 1 > OBXJson::maximumDepth;
        return !tooDeep;
    }
};

} // namespace

std::optional<Json> parse(std::string_view text) noexcept
{
    if (text.size() > largestText || mayHoldSurrogateEscape(text))
        return std::nullopt;
    try {
        // `root` points into this parser's buffers, which the thread's next parse overwrites.
        // build() copies every string and number out before that can happen.
        thread_local simdjson::dom::parser parser(largestText);
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS)
            return std::nullopt;
        Conversion conversion;
        Json value = conversion.build(root, 0);
        // The search covers the whole text, so [0,"2024-01"] is declined too although it holds no
        // negative zero. That costs only the slower parse.
        if (conversion.tooDeep || (conversion.sawZeroInteger && text.find("-0") != std::string_view::npos))
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

bool mayHoldSurrogateEscape(std::string_view text) noexcept
{
    for (std::size_t index = text.find("\\u"); index != std::string_view::npos; index = text.find("\\u", index + 1)) {
        if (index + 3 < text.size() && (text[index + 2] == 'd' || text[index + 2] == 'D')
            && std::string_view("89abcdefABCDEF").find(text[index + 3]) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace OBXJsonFastPath
