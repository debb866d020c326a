// Parses each package file as a JSON document, JSON lines or text, with findings for what does not parse.
#include "inspect/PackageContents.hpp"

#include "core/support/Utf8.hpp"

namespace OBXPackageContents {
namespace {

// Deeper nesting than the reader accepts is reported as such, before the parser sees it.
bool nestsTooDeeply(std::string_view text)
{
    // A flat scan without recursion, so its own stack use does not grow with the nesting. Brackets
    // inside strings do not count: {"a":"[["} reaches depth 1.
    int depth = 0;
    bool inString = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (inString) {
            if (c == '\\')
                ++index;
            else if (c == '"')
                inString = false;
            continue;
        }
        // Depth equal to the maximum passes; the first bracket beyond it ends the scan.
        if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{') && ++depth > OBXJson::maximumDepth)
            return true;
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

// One parser handles all files of a package, because the numbering of unexpected files runs across
// them. It fills the caller's contents and holds only a reference to the visitor.
class Parser {
public:
    Parser(PackageContents& contents, EventRecords events, const RecordVisitor& visit)
        : contents_(contents)
        , events_(events)
        , visit_(visit)
    { }

    void parseFile(const std::string& entryName, const std::string& bytes)
    {
        PackageFile file;
        file.entryName = entryName;
        file.kind = OBXPackageFields::kindOf(entryName);
        // The archive's map is sorted by name, so the same package gives the same numbers each
        // time.
        const std::string name
            = file.kind == FileKind::unknown ? "other file " + std::to_string(++unknownFiles_) : entryName;
        // The order of these branches matters: an unexpected file is never parsed, invalid UTF-8
        // keeps a file from the JSON reader, and the read-me needs no more than valid text.
        file.validText = OBXUtf8::isValid(bytes);
        if (file.kind == FileKind::unknown)
            add("unexpected-file", name, std::nullopt, "The file is not one the collector writes.");
        else if (!file.validText)
            add("invalid-utf8", name, std::nullopt, "The file is not valid UTF-8 text.");
        else if (OBXPackageFields::isJsonLines(file.kind))
            parseLines(name, bytes, file);
        else if (file.kind != FileKind::readMe)
            file.document = parseValue(name, std::nullopt, bytes);
        // JSON-lines files have no document and were visited line by line in `parseLines`. The
        // visitor runs before the file is added to `contents_.files`, so it must use the `file` it
        // is given.
        if (file.document)
            visit_(name, file, *file.document, std::nullopt);
        contents_.files.emplace(name, std::move(file));
    }

private:
    void parseLines(const std::string& name, std::string_view bytes, PackageFile& file)
    {
        if (!bytes.empty() && bytes.back() != '\n')
            add("json-lines-form", name, std::nullopt, "The file does not end with a line feed.");
        // Other kinds keep their records whatever the mode, since the checks look those up again
        // later.
        const bool keep = file.kind != FileKind::events || events_ == EventRecords::keep;
        std::int64_t line = 0;
        std::size_t start = 0;
        while (start < bytes.size()) {
            const auto end = std::min(bytes.find('\n', start), bytes.size());
            ++line;
            const auto text = bytes.substr(start, end - start);
            start = end + 1;
            if (text.empty())
                continue;
            if (auto value = parseValue(name, line, text)) {
                if (value->is_object()) {
                    // Counted before the visit, so the visitor sees a count that includes this
                    // record. The value is moved away only after the visit.
                    ++file.recordCount;
                    visit_(name, file, *value, line);
                    if (keep)
                        file.records.push_back({ line, std::move(*value) });
                } else
                    add("wrong-type", name, line, "The line is not a JSON object.");
            }
        }
    }

    std::optional<Json> parseValue(const std::string& name, std::optional<std::int64_t> line, std::string_view text)
    {
        // The cheapest test comes first, so an oversized text is not even scanned for depth. Each
        // way of returning nothing leaves exactly one finding.
        if (text.size() > maximumJsonBytes) {
            add("json-too-large", name, line, "The JSON text is longer than the collector ever writes one.");
            return std::nullopt;
        }
        if (nestsTooDeeply(text)) {
            add("json-too-deep", name, line, "The JSON text nests deeper than the collector ever writes.");
            return std::nullopt;
        }
        auto value = OBXJson::parse(text);
        if (!value)
            add("json-invalid", name, line, "The text is not valid JSON.");
        return value;
    }

    void add(std::string check, const std::string& file, std::optional<std::int64_t> line, std::string detail)
    {
        contents_.findings.push_back({ std::move(check), file, line, "", std::move(detail) });
    }

    PackageContents& contents_;
    EventRecords events_;
    const RecordVisitor& visit_;
    int unknownFiles_ = 0;
};

} // namespace

PackageContents parse(PackageArchive archive, EventRecords events, const RecordVisitor& visit)
{
    PackageContents contents;
    // The archive is moved in before parsing, as the loop below walks the copy that `contents`
    // owns. Its findings are copied, so the archive's own list stays as it was.
    contents.archive = std::move(archive);
    contents.findings = contents.archive.findings;
    Parser parser(contents, events, visit);
    for (const auto& [name, bytes] : contents.archive.files)
        parser.parseFile(name, bytes);
    return contents;
}

} // namespace OBXPackageContents

const Json* PackageContents::document(const std::string& name) const
{
    // Null also stands for a file that did not parse and for one that has no single document, such
    // as a JSON-lines file. The pointer lives as long as these contents.
    const auto found = files.find(name);
    return found == files.end() || !found->second.document ? nullptr : &*found->second.document;
}

const std::vector<JsonRecord>& PackageContents::records(const std::string& name) const
{
    // Gives the missing case something lasting to refer to. The result is also empty for events
    // files parsed with `countOnly`.
    static const std::vector<JsonRecord> none;
    const auto found = files.find(name);
    return found == files.end() ? none : found->second.records;
}
