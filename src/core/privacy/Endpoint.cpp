// Reduces provider URLs to scheme, host, port and an allowed path for the metadata.
#include "core/privacy/Endpoint.hpp"

#include "core/privacy/Redaction.hpp"
#include "core/support/AsciiCharacters.hpp"

#include <algorithm>
#include <array>
#include <string>

// URL reduction reads the little of RFC 3986 an endpoint needs with its own checks: an absolute
// http or https URI with an authority. Every character is checked against the grammar before
// anything is kept, so no input reaches a state that a general parser would have to assert on.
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

bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isUnreserved(char c)
{
    return isAlpha(c) || OBXAscii::isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(char c)
{
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Whether `text` consists of unreserved characters, sub-delimiters, the `extra` characters and
// complete percent-encodings.
bool isEncodedText(std::string_view text, std::string_view extra)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '%') {
            if (index + 2 >= text.size() || !OBXAscii::isHexDigit(text[index + 1])
                || !OBXAscii::isHexDigit(text[index + 2]))
                return false;
            index += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelimiter(c) && extra.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (OBXAscii::isDigit(c))
        return c - '0';
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// `text` with its percent-encodings decoded; the encodings were checked before.
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size()) {
            decoded += static_cast<char>(hexValue(text[index + 1]) * 16 + hexValue(text[index + 2]));
            index += 2;
        } else {
            decoded += text[index];
        }
    }
    return decoded;
}

bool isWebScheme(std::string_view scheme)
{
    std::string lowered(scheme);
    std::ranges::transform(
        lowered, lowered.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered == "http" || lowered == "https";
}

// An IPv6 literal: hexadecimal groups, colons and an optional dotted IPv4 tail. Loose about the
// group count, strict about the characters, so what is kept can only be an address.
bool isIPv6Address(std::string_view text)
{
    if (text.size() < 2 || text.size() > 45 || text.find(':') == std::string_view::npos)
        return false;
    return std::ranges::all_of(text, [](char c) { return OBXAscii::isHexDigit(c) || c == ':' || c == '.'; });
}

// The host as it may be kept: an IPv6 literal as written, any other host (a name, an IPv4
// address, an IPvFuture literal) only when it is an accepted identifier.
std::optional<std::string> admittedHost(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        if (isIPv6Address(host.substr(1, host.size() - 2)))
            return std::string(host);
        return std::nullopt;
    }
    if (host.empty() || !isEncodedText(host, ""))
        return std::nullopt;
    return identifier(Json(std::string(host)));
}

struct Authority {
    std::string_view host;
    std::optional<std::string_view> port;
};

std::optional<Authority> splitAuthority(std::string_view authority)
{
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        if (!isEncodedText(authority.substr(0, at), ":"))
            return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    std::size_t hostEnd = 0;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        hostEnd = close + 1;
    } else {
        hostEnd = std::min(authority.find(':'), authority.size());
    }
    Authority result { authority.substr(0, hostEnd), std::nullopt };
    const std::string_view rest = authority.substr(hostEnd);
    if (!rest.empty()) {
        if (rest.front() != ':' || !std::ranges::all_of(rest.substr(1), OBXAscii::isDigit))
            return std::nullopt;
        result.port = rest.substr(1);
    }
    return result;
}

} // namespace

std::optional<std::string> endpoint(const Json* value) noexcept
{
    if (!value || !value->is_string())
        return std::nullopt;
    try {
        std::string_view text = value->get_ref<const std::string&>();
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0 || !isAlpha(text.front()))
            return std::nullopt;
        const std::string_view scheme = text.substr(0, colon);
        // A scheme is ASCII by the grammar, so ASCII lower-casing is the full comparison.
        if (!isWebScheme(scheme) || text.substr(colon + 1, 2) != "//")
            return std::nullopt;
        text.remove_prefix(colon + 3);

        const std::size_t fragmentStart = std::min(text.find('#'), text.size());
        if (!isEncodedText(text.substr(std::min(fragmentStart + 1, text.size())), ":@/?"))
            return std::nullopt;
        text = text.substr(0, fragmentStart);
        const std::size_t queryStart = std::min(text.find('?'), text.size());
        if (!isEncodedText(text.substr(std::min(queryStart + 1, text.size())), ":@/?"))
            return std::nullopt;
        text = text.substr(0, queryStart);
        const std::size_t pathStart = std::min(text.find('/'), text.size());
        const std::string_view path = text.substr(pathStart);
        if (!isEncodedText(path, ":@/"))
            return std::nullopt;

        const auto authority = splitAuthority(text.substr(0, pathStart));
        if (!authority)
            return std::nullopt;
        const auto host = admittedHost(authority->host);
        if (!host)
            return std::nullopt;

        std::string reduced = std::string(scheme) + "://" + *host;
        if (authority->port)
            reduced += ":" + std::string(*authority->port);
        if (std::ranges::find(allowedPaths, percentDecoded(path)) != allowedPaths.end())
            reduced += path;
        else
            reduced += "/%5Bpath-omitted%5D";
        return redactCredentials(reduced);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> endpoint(const Json& value) noexcept
{
    return endpoint(&value);
}

} // namespace OBXPrivacy
