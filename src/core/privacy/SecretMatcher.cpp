// The search for the catalogue's secret formats: one pass to tell which occur, then their places.
#include "core/privacy/SecretCatalogue.hpp"

#include "core/privacy/EngineOptions.hpp"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <cctype>
#include <memory>

// RE2 runs every shape as an automaton, so no text can make a search slower than linear; the set
// tells in one pass which shapes occur at all, and only those are searched for their places.
namespace OBXPrivacy {
namespace {

// Where the character class opening at `open` ends (its "]"), or npos.
std::size_t classEnd(std::string_view shape, std::size_t open)
{
    std::size_t at = open + 1;
    if (at < shape.size() && shape[at] == '^')
        ++at;
    if (at < shape.size() && shape[at] == ']')
        ++at;
    for (; at < shape.size(); ++at) {
        if (shape[at] == '\\')
            ++at;
        else if (shape[at] == ']')
            return at;
    }
    return shape.npos;
}

// Whether the shape's one capture group is the whole shape ("(?i)(xoxb-...)"): its match is then
// the secret, and the automaton finds it without the slower engine that places groups, which
// would otherwise run over every match again (over a megabyte for a long run of key characters).
bool groupIsWholeShape(std::string_view shape)
{
    if (shape.starts_with("(?")) {
        const std::size_t flagsEnd = shape.find(')');
        if (flagsEnd == shape.npos || !std::ranges::all_of(shape.substr(2, flagsEnd - 2), [](char c) {
                return std::isalpha(static_cast<unsigned char>(c)) || c == '-';
            }))
            return false;
        shape.remove_prefix(flagsEnd + 1);
    }
    if (!shape.starts_with('(') || shape.starts_with("(?"))
        return false;
    int depth = 0;
    for (std::size_t at = 0; at < shape.size(); ++at) {
        if (shape[at] == '\\') {
            ++at;
        } else if (shape[at] == '[') {
            at = classEnd(shape, at);
            if (at == shape.npos)
                return false;
        } else if (shape[at] == '(') {
            ++depth;
        } else if (shape[at] == ')' && --depth == 0) {
            return at + 1 == shape.size();
        }
    }
    return false;
}

class SecretMatcher {
public:
    SecretMatcher()
        : set_(engineOptions(RE2::Options::EncodingLatin1), RE2::UNANCHORED)
    {
        const RE2::Options options = engineOptions(RE2::Options::EncodingLatin1);
        for (const SecretFormat& format : secretCatalogue()) {
            shapes_.push_back(
                std::make_unique<RE2>(re2::StringPiece(format.shape.data(), format.shape.size()), options));
            wholeShapeGroups_.push_back(
                shapes_.back()->NumberOfCapturingGroups() == 1 && groupIsWholeShape(format.shape));
            std::string error;
            setUsable_
                = setUsable_ && set_.Add(re2::StringPiece(format.shape.data(), format.shape.size()), &error) >= 0;
        }
        setUsable_ = setUsable_ && set_.Compile();
    }

    std::vector<SecretMatch> find(std::string_view text) const
    {
        std::vector<SecretMatch> found;
        for (const int kind : kindsIn(text))
            addPlaces(static_cast<std::size_t>(kind), text, found);
        std::ranges::sort(found, [](const SecretMatch& a, const SecretMatch& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.length > b.length;
        });
        return found;
    }

private:
    // The kinds that occur; every kind when the set cannot answer (its memory budget ran out), so
    // that a secret is never missed for the sake of speed.
    std::vector<int> kindsIn(std::string_view text) const
    {
        std::vector<int> kinds;
        RE2::Set::ErrorInfo error {};
        if (setUsable_ && set_.Match(re2::StringPiece(text.data(), text.size()), &kinds, &error))
            return kinds;
        if (setUsable_ && error.kind == RE2::Set::kNoError)
            return {};
        kinds.resize(shapes_.size());
        for (std::size_t kind = 0; kind < kinds.size(); ++kind)
            kinds[kind] = static_cast<int>(kind);
        return kinds;
    }

    void addPlaces(std::size_t kind, std::string_view text, std::vector<SecretMatch>& found) const
    {
        const RE2& shape = *shapes_[kind];
        if (!shape.ok())
            return;
        const int groups = wholeShapeGroups_[kind] ? 0 : std::min(shape.NumberOfCapturingGroups(), 1);
        std::array<re2::StringPiece, 2> parts;
        const re2::StringPiece whole(text.data(), text.size());
        std::size_t from = 0;
        while (
            from <= text.size() && shape.Match(whole, from, text.size(), RE2::UNANCHORED, parts.data(), groups + 1)) {
            const re2::StringPiece secret = parts[static_cast<std::size_t>(groups)];
            const re2::StringPiece match = parts[0];
            const auto matchEnd = static_cast<std::size_t>(match.data() - text.data()) + match.size();
            if (secret.data() && !secret.empty()) {
                const auto offset = static_cast<std::size_t>(secret.data() - text.data());
                found.push_back({ kind, offset, secret.size() });
                // The next search starts where the secret ends, so context the shape consumed after
                // it (a boundary character) can begin the next one.
                from = std::max(offset + secret.size(), from + 1);
            } else {
                from = std::max(matchEnd, from + 1);
            }
        }
    }

    RE2::Set set_;
    bool setUsable_ = true;
    std::vector<std::unique_ptr<RE2>> shapes_;
    std::vector<bool> wholeShapeGroups_;
};

const SecretMatcher& matcher()
{
    static const SecretMatcher instance;
    return instance;
}

} // namespace

std::vector<SecretMatch> findSecrets(std::string_view text) noexcept
{
    try {
        return matcher().find(text);
    } catch (...) {
        // Fail closed: the whole text counts as one secret.
        return { SecretMatch { 0, 0, text.size() } };
    }
}

std::string withoutSecrets(std::string_view text) noexcept
{
    const std::vector<SecretMatch> found = findSecrets(text);
    if (found.empty())
        return std::string(text);
    try {
        std::string result;
        std::size_t kept = 0;
        for (std::size_t index = 0; index < found.size();) {
            const std::size_t start = found[index].offset;
            std::size_t end = start + found[index].length;
            // Overlapping and touching secrets join the run.
            while (++index < found.size() && found[index].offset <= end)
                end = std::max(end, found[index].offset + found[index].length);
            result.append(text.substr(kept, start - kept));
            result.append("[REDACTED_KEY]");
            kept = end;
        }
        result.append(text.substr(kept));
        return result;
    } catch (...) {
        return "[REDACTED_KEY]";
    }
}

} // namespace OBXPrivacy
