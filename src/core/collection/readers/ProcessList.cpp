// Picks the relevant processes out of the process lister's output and writes processes.json.
#include "core/collection/readers/ProcessList.hpp"

#include "core/collection/readers/TextFields.hpp"
#include "core/collection/readers/TextLines.hpp"
#include "core/privacy/Regex.hpp"

#include <unicode/locid.h>

#include <array>

namespace OBXProcessList {
namespace {

// Entries must be in lower case, since `isRelevant` compares them with a lowered name. "lm studio"
// can match because `fourFields` keeps the spaces inside a command name.
constexpr std::array<std::string_view, 9> relevantPrefixes
    = { "corvanti", "opencode", "ollama", "llama", "lm studio", "omlx", "python", "ssh", "xcode" };

bool isBlank(char character) noexcept
{
    // Spelled out because `std::isspace` depends on the locale and is undefined for negative char
    // values, which UTF-8 bytes can be.
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f'
        || character == '\r';
}

// Up to three blank-separated fields, then the rest of the line after the blank that ended the
// third one, so that a command name keeps its inner spaces.
std::vector<std::string_view> fourFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t index = 0;
    // A pass that starts on a blank adds no field and steps over it, so padding between columns is
    // skipped. "  12 1 05:10 /a/LM Studio" gives "12", "1", "05:10" and "/a/LM Studio".
    while (index < line.size() && fields.size() < 3) {
        const std::size_t start = index;
        while (index < line.size() && !isBlank(line[index]))
            ++index;
        if (index > start)
            fields.push_back(line.substr(start, index - start));
        if (index < line.size())
            ++index;
    }
    // A line that ends with its third field yields three fields, which `parse` then skips.
    if (fields.size() == 3 && index < line.size())
        fields.push_back(line.substr(index));
    return fields;
}

// The last component of a path; trailing slashes do not count, and a path of slashes alone is "/".
std::string_view lastPathComponent(std::string_view path)
{
    // "/usr/bin/ssh//" is trimmed to "/usr/bin/ssh" and gives "ssh". The result is a view into
    // `path`, so it must not outlive that text.
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos)
        return path.empty() ? path : std::string_view("/");
    const std::string_view trimmed = path.substr(0, end + 1);
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

bool isRelevant(std::string_view name)
{
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would become a dotless i and miss its prefix.
    icu::UnicodeString lowered = OBXUnicode::fromUTF8(name);
    lowered.toLower(icu::Locale::getRoot());
    const std::string text = OBXUnicode::toUTF8(lowered);
    for (const std::string_view prefix : relevantPrefixes) {
        // "Python3.12" matches "python", while "mypython" does not, as the match must start at the
        // first character.
        if (text.starts_with(prefix))
            return true;
    }
    return false;
}

std::vector<OBXProcessRecord> parse(std::string_view output)
{
    std::vector<OBXProcessRecord> processes;
    for (const std::string_view line : OBXTextLines::split(output)) {
        const auto fields = fourFields(line);
        if (fields.size() != 4)
            continue;
        // A heading row is dropped here too, because its words are not integers.
        const auto pid = OBXTextFields::decimalInteger(fields[0]);
        const auto parentPID = OBXTextFields::decimalInteger(fields[1]);
        if (!pid || !parentPID)
            continue;
        const std::string_view name = lastPathComponent(fields[3]);
        if (!isRelevant(name))
            continue;
        // The name is shortened after the relevance test, and by whole characters, so the cut
        // never splits one. The strings are copied because the fields are views into `output`.
        processes.push_back({ *pid, *parentPID, std::string(fields[2]),
            OBXTextFields::firstCharacters(name, executableCharacterLimit) });
    }
    return processes;
}

Json document(int commandStatus, const std::vector<OBXProcessRecord>& processes)
{
    // Starts as an array so that an empty process list is written as [] and not as null.
    Json records = Json::array();
    for (const OBXProcessRecord& process : processes) {
        records.push_back({ { "pid", process.pid }, { "parentPID", process.parentPID }, { "elapsed", process.elapsed },
            { "executable", process.executable } });
    }
    return { { "commandStatus", commandStatus }, { "processes", std::move(records) } };
}

} // namespace OBXProcessList
