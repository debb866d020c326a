#include "privacy/Redaction.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>

namespace OBXPrivacy {
namespace {

constexpr std::array<std::string_view, 7> allowedPaths {
    "",
    "/",
    "/v1",
    "/api",
    "/api/v1",
    "/v1/messages",
    "/v1/chat/completions",
};

bool isWebScheme(std::string_view scheme)
{
    std::string lowered(scheme);
    std::ranges::transform(
        lowered, lowered.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered == "http" || lowered == "https";
}

} // namespace

std::optional<std::string> endpoint(const Json* value) noexcept
{
    if (!value || !value->is_string())
        return std::nullopt;
    try {
        auto parsed = boost::urls::parse_uri_reference(value->get_ref<const std::string&>());
        if (!parsed)
            return std::nullopt;
        boost::urls::url url(*parsed);
        // A scheme is ASCII by the grammar, so ASCII lower-casing is the full comparison.
        if (!isWebScheme(url.scheme()))
            return std::nullopt;
        if (!url.has_authority() || url.encoded_host().empty())
            return std::nullopt;
        url.remove_userinfo();
        url.remove_query();
        url.remove_fragment();
        if (std::ranges::find(allowedPaths, url.path()) == allowedPaths.end())
            url.set_path("/[path-omitted]");
        if (url.buffer().empty())
            return std::nullopt;
        return redactCredentials(std::string_view(url.buffer()));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> endpoint(const Json& value) noexcept
{
    return endpoint(&value);
}

} // namespace OBXPrivacy
