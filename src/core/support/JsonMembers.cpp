// The JSON member reader over simdjson, with the JSON parser deciding every text it refuses.
#include "core/support/JsonMembers.hpp"

#include "core/support/Json.hpp"
#include "core/support/JsonFastPath.hpp"

#include <simdjson.h>

#include <algorithm>

namespace {

// The validating reader stops at a depth that the parser still accepts, so every text it
// accepts, the parser accepts too.
constexpr std::size_t readerDepth = static_cast<std::size_t>(OBXJson::maximumDepth) - 2;

} // namespace

struct OBXJsonMembers::Reader {
    simdjson::dom::parser parser;
    // Without its buffers the reader refuses every text, and the parser decides them all.
    bool usable = parser.allocate(simdjson::SIMDJSON_PADDING, readerDepth) == simdjson::SUCCESS;
};

OBXJsonMembers::OBXJsonMembers(std::vector<std::string> names)
    : names_(std::move(names))
    , reader_(std::make_unique<Reader>())
{ }

OBXJsonMembers::~OBXJsonMembers() = default;

std::optional<OBXJsonMembers::Values> OBXJsonMembers::read(std::string_view text)
{
    simdjson::dom::object object;
    // The parser decides whatever the reader refuses: their refusals differ (integers past 64
    // bits, a leading byte order mark, depth).
    if (!reader_->usable || OBXJsonFastPath::mayHoldSurrogateEscape(text)
        || reader_->parser.parse(text.data(), text.size()).get(object) != simdjson::SUCCESS) {
        const auto parsed = OBXJson::parseObject(text);
        if (!parsed)
            return std::nullopt;
        Values values(names_.size());
        for (std::size_t index = 0; index < names_.size(); ++index) {
            const auto found = parsed->find(names_[index]);
            if (found != parsed->end() && found->is_string())
                values[index] = found->get<std::string>();
        }
        return values;
    }
    Values values(names_.size());
    for (const auto member : object) {
        const auto name = std::ranges::find(names_, member.key);
        if (name == names_.end())
            continue;
        auto& value = values[static_cast<std::size_t>(name - names_.begin())];
        std::string_view string;
        if (member.value.get(string) == simdjson::SUCCESS)
            value = std::string(string);
        else
            value.reset();
    }
    return values;
}
