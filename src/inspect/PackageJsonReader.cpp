/*
 * Parses a JSON text with simdjson and copies the result into a Json tree, turning to
 * OBXJson::parse when simdjson refuses the text, the copy cannot be used or an exception is
 * thrown. During the recursive build, Conversion notes the two facts that can rule the copy out,
 * and parse looks at them once the build is over.
 */
#include "inspect/PackageJsonReader.hpp"

#include <cstdint>

namespace {

struct Conversion {
    // The collector's reader keeps "-0" as a signed integer; simdjson cannot tell it from "0".
    bool sawZeroInteger = false;
    bool tooDeep = false;

    // `depth` counts the arrays and objects around `element`, as the collector's reader does.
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
            // Assigning through the key lets a repeated one replace the earlier value:
            // {"a":1,"a":2} gives 2.
            for (const auto field : simdjson::dom::object(element))
                members[std::string(field.key)] = build(field.value, depth + 1);
            return object;
        }
        case simdjson::dom::element_type::INT64: {
            // simdjson reports 5 as INT64 too, so the sign decides: -5 stays signed and 5 becomes
            // unsigned.
            const auto number = std::int64_t(element);
            if (number < 0)
                return Json(number);
            sawZeroInteger = sawZeroInteger || number == 0;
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

    // The container being entered counts itself, hence depth + 1: the root array arrives with
    // depth 0 and is level 1. Once set, tooDeep stays set, so later containers come back empty and
    // the rest of the useless copy ends early.
    bool enter(int depth)
    {
        tooDeep = tooDeep || depth + 1 > OBXJson::maximumDepth;
        return !tooDeep;
    }
};

} // namespace

std::optional<Json> PackageJsonReader::parse(std::string_view text) noexcept
{
    try {
        simdjson::dom::element root;
        if (!parser_.parse(text.data(), text.size()).get(root)) {
            Conversion conversion;
            Json value = conversion.build(root, 0);
            // Both conditions are needed to suspect a negative zero. [0, 5] keeps the fast result,
            // while [0, -0.5] goes to the other reader although its zero has no sign, which costs
            // time but not correctness.
            if (!conversion.tooDeep && (!conversion.sawZeroInteger || text.find("-0") == std::string_view::npos))
                return value;
        }
    } catch (...) {
        // The collector's reader decides below.
    }
    return OBXJson::parse(text);
}
