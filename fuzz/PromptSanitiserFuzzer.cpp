// Feeds arbitrary saved records, and arbitrary bytes as prompt text, to the prompt record
// sanitiser and traps when a kept string still holds a credential or the home directory, or
// the record cannot be written.
#include "PrivacyInvariants.hpp"

#include "core/privacy/PromptSanitiser.hpp"
#include "core/support/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view home = "/Users/alice";

void check(const Json& record)
{
    const Json result = OBXPrivacy::sanitizedPromptRecord(record, home);
    if (!result.is_object() || PrivacyInvariants::firstLeak(result, home))
        __builtin_trap();
    try {
        OBXJson::compact(result);
    } catch (...) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto record = OBXJson::parseObject(bytes))
        check(*record);
    check(Json { { "input", { { "encoding", "utf8" }, { "text", std::string(bytes) } } } });
    // The same bytes as a string inside a JSON body, which the sanitiser writes back escaped.
    check(Json { { "input",
        { { "encoding", "utf8" },
            { "text",
                Json { { "content", std::string(bytes) } }.dump(
                    -1, ' ', false, Json::error_handler_t::replace) } } } });
    return 0;
}
