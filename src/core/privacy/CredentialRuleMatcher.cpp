// The credential rules compiled for RE2, their matches found and their replacements applied.
#include "core/privacy/CredentialRuleMatcher.hpp"

#include "core/privacy/EngineOptions.hpp"
#include "core/privacy/Redaction.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <memory>

// RE2 runs each rule as an automaton, so no text makes a rule slower than linear. What a
// look-around did is done around the engine: a rule's trailing context is matched in its last
// group and left in place, and a condition RE2 cannot say is checked on the match.
namespace OBXPrivacy {
namespace {

// A replacement template as groups, then its own text, then groups ("\1[REDACTED]\2"): the
// shape of every rule's. Applied by hand, as the engine reads its template again at every match.
struct Replacement {
    // Group numbers in the order they are written out ahead of `text`; 0 would stand for the whole
    // match.
    std::vector<int> before;
    // A view into the rule's own replacement string, which therefore has to outlive this object.
    std::string_view text;
    std::vector<int> after;
};

// Reads references off both ends and takes what is left as the text. "\1[REDACTED]\2" has 14
// characters: the front loop stops at 2, the back loop at 12, leaving the 10 of "[REDACTED]".
std::optional<Replacement> replacementOf(std::string_view replacement)
{
    const auto isReference = [&](std::size_t at) {
        return at + 1 < replacement.size() && replacement[at] == '\\' && replacement[at + 1] >= '0'
            && replacement[at + 1] <= '9';
    };
    Replacement parsed;
    std::size_t at = 0;
    for (; isReference(at); at += 2)
        parsed.before.push_back(replacement[at + 1] - '0');
    std::size_t end = replacement.size();
    // The bound on `at` keeps a reference taken by the front loop from being counted twice: "\1\2"
    // goes wholly into `before`, with an empty text.
    for (; end >= at + 2 && isReference(end - 2); end -= 2)
        parsed.after.insert(parsed.after.begin(), replacement[end - 1] - '0');
    parsed.text = replacement.substr(at, end - at);
    // A backslash still here is a reference or escape in the middle, as in "a\1b", which this
    // shape cannot express; the rule then becomes unusable.
    if (parsed.text.find('\\') != std::string_view::npos)
        return std::nullopt;
    return parsed;
}

// One rule with its compiled pattern and parsed replacement. It keeps a reference to the rule and
// a view into it, so the rule must outlive it.
class CompiledRule {
public:
    // Slots for the whole match and its captures together, so a pattern may have at most seven
    // captures.
    static constexpr std::size_t maximumGroups = 8;

    explicit CompiledRule(const CredentialRule& rule)
        : rule_(rule)
        , regex_(re2::StringPiece(rule.pattern.data(), rule.pattern.size()), engineOptions(RE2::Options::EncodingUTF8))
        , replacement_(replacementOf(rule.replacement))
    {
        std::string error;
        // These checks let the later code index without testing: the captures fit the arrays, the
        // template names only existing groups, and a trailing context has a last group to be read
        // from.
        usable_ = regex_.ok() && regex_.NumberOfCapturingGroups() < static_cast<int>(maximumGroups) && replacement_
            && regex_.CheckRewriteString(re2::StringPiece(rule.replacement.data(), rule.replacement.size()), &error)
            && (!rule.trailingContext || regex_.NumberOfCapturingGroups() >= 1);
    }

    bool usable() const noexcept { return usable_; }

    std::vector<CredentialRuleMatch> matches(std::string_view text) const
    {
        std::vector<CredentialRuleMatch> found;
        scan(text, [&](const re2::StringPiece* groups, std::size_t start, std::size_t end) {
            // The value starts out as the whole replaced range and is then narrowed by the groups
            // that the replacement keeps. If "key=abc;" matches with "key=" kept before and ";"
            // after, the value is [4, 7).
            CredentialRuleMatch match { start, end, start, end, {} };
            const auto offsetOf
                = [&](std::size_t group) { return static_cast<std::size_t>(groups[group].data() - text.data()); };
            for (const int group : replacement_->before)
                if (groups[group].data())
                    match.valueStart
                        = std::max(match.valueStart, offsetOf(static_cast<std::size_t>(group)) + groups[group].size());
            for (const int group : replacement_->after)
                if (groups[group].data())
                    match.valueEnd = std::min(match.valueEnd, offsetOf(static_cast<std::size_t>(group)));
            // Kept groups that overlap or stand in another order could put the end before the
            // start; the value is then empty instead of reversed.
            match.valueEnd = std::max(match.valueEnd, match.valueStart);
            appendReplacement(match.replacement, groups);
            found.push_back(std::move(match));
        });
        return found;
    }

    std::optional<std::string> applied(std::string_view text) const
    {
        std::optional<std::string> result;
        // End of the last replaced range; the text from here to the next match is copied
        // unchanged.
        std::size_t kept = 0;
        scan(text, [&](const re2::StringPiece* groups, std::size_t start, std::size_t end) {
            if (!result)
                result.emplace().reserve(text.size());
            result->append(text.substr(kept, start - kept));
            appendReplacement(*result, groups);
            kept = end;
        });
        if (result)
            result->append(text.substr(kept));
        return result;
    }

private:
    void appendReplacement(std::string& out, const re2::StringPiece* groups) const
    {
        const auto appendGroup = [&](int group) {
            // A group that took no part in the match has null data and adds nothing.
            if (groups[group].data())
                out.append(groups[group].data(), groups[group].size());
        };
        std::ranges::for_each(replacement_->before, appendGroup);
        out += replacement_->text;
        std::ranges::for_each(replacement_->after, appendGroup);
    }

    // Calls `onMatch(groups, start, end)` for every match left to right, [start, end)
    // being the bytes it replaces.
    template <typename OnMatch> void scan(std::string_view text, OnMatch&& onMatch) const
    {
        // An unusable rule stops here, so the callbacks may dereference `replacement_` without
        // checking it.
        if (!usable_)
            return;
        const int groupCount = regex_.NumberOfCapturingGroups() + 1;
        std::array<re2::StringPiece, maximumGroups> groups;
        std::array<std::string_view, maximumGroups> views;
        std::size_t from = 0;
        // `from` may equal the size, which lets a pattern match empty at the very end.
        while (from <= text.size() && next(text, from, groups.data(), groupCount)) {
            const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
            if (rule_.accepts) {
                for (int group = 0; group < groupCount; ++group)
                    views[static_cast<std::size_t>(group)] = groups[static_cast<std::size_t>(group)].data()
                        ? std::string_view(groups[static_cast<std::size_t>(group)].data(),
                            groups[static_cast<std::size_t>(group)].size())
                        : std::string_view();
                if (!rule_.accepts(text, std::span(views.data(), static_cast<std::size_t>(groupCount)))) {
                    // The engine tried this start and nothing else matches from it: the next start follows.
                    from = nextCharacter(text, start);
                    continue;
                }
            }
            // With a trailing context the replaced range stops where the last group begins, so
            // that group's text stays and can open the next match.
            const std::size_t end = rule_.trailingContext
                ? static_cast<std::size_t>(groups[static_cast<std::size_t>(groupCount - 1)].data() - text.data())
                : start + groups[0].size();
            onMatch(groups.data(), start, end);
            // An empty range would be found again forever, so the search moves on by one
            // character; `applied` still copies that character, since its `kept` stays at `end`.
            from = end > start ? end : nextCharacter(text, start);
        }
    }

    // A rule's own finder takes the place of the engine here. Its views must point into `text` and
    // lie at or after `from`, because the callers turn them into offsets by subtracting pointers.
    bool next(std::string_view text, std::size_t from, re2::StringPiece* groups, int groupCount) const
    {
        if (!rule_.finder)
            return regex_.Match(
                re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED, groups, groupCount);
        std::array<std::string_view, maximumGroups> found;
        if (!rule_.finder(text, from, std::span(found.data(), static_cast<std::size_t>(groupCount))))
            return false;
        for (std::size_t group = 0; group < static_cast<std::size_t>(groupCount); ++group)
            groups[group] = re2::StringPiece(found[group].data(), found[group].size());
        return true;
    }

    // Steps over UTF-8 continuation bytes, so a search never resumes inside a character: from 0 in
    // "é" (C3 A9) it returns 2. At the end of the text it returns size + 1, which ends the scan
    // loop.
    static std::size_t nextCharacter(std::string_view text, std::size_t at)
    {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        return at;
    }

    const CredentialRule& rule_;
    RE2 regex_;
    std::optional<Replacement> replacement_;
    bool usable_ = false;
};

// Compiled together on first use and kept in the order of `credentialRules()`, so a rule's number
// is its index here.
const std::vector<std::unique_ptr<CompiledRule>>& compiledRules()
{
    static const std::vector<std::unique_ptr<CompiledRule>> rules = [] {
        std::vector<std::unique_ptr<CompiledRule>> all;
        for (const CredentialRule& rule : credentialRules())
            all.push_back(std::make_unique<CompiledRule>(rule));
        return all;
    }();
    return rules;
}

} // namespace

bool credentialRuleUsable(std::size_t rule) noexcept
{
    // The first call compiles every rule and may throw, which must not leave a noexcept function.
    try {
        return rule < credentialRuleCount && compiledRules()[rule]->usable();
    } catch (...) {
        return false;
    }
}

std::vector<CredentialRuleMatch> credentialRuleMatches(std::size_t rule, std::string_view text)
{
    if (rule >= credentialRuleCount)
        return {};
    return compiledRules()[rule]->matches(text);
}

std::optional<std::string> withCredentialRuleApplied(std::size_t rule, std::string_view text)
{
    // An unknown rule gives the same answer as one that is unusable or has no match;
    // `credentialRuleUsable` tells these apart from a plain miss.
    if (rule >= credentialRuleCount)
        return std::nullopt;
    return compiledRules()[rule]->applied(text);
}

} // namespace OBXPrivacy
