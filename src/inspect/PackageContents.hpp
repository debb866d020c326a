// A package's files parsed into documents and records, ready for the checks and reports.
#pragma once

#include "core/collection/session/PackageFields.hpp"
#include "core/support/Json.hpp"
#include "inspect/PackageArchive.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct JsonRecord {
    std::int64_t line = 0;
    Json value;
};

// One file of the package, parsed as far as it could be. Documents and lines that failed to
// parse are absent; the findings say why.
struct PackageFile {
    // The name inside the collection folder, the key of its bytes in the archive.
    std::string entryName;
    FileKind kind = FileKind::unknown;
    bool validText = false;
    std::optional<Json> document;
    // The object lines of a JSON-lines file. Those of the events files are kept only when the
    // run asks for them: they are the bulk of a package, and the checks need each line once.
    std::vector<JsonRecord> records;
    std::size_t recordCount = 0;
};

// The archive and its parsed files, keyed by the name shown in reports: the file's own name for
// the files the collector writes, "other file N" for the rest, whose names are the package's
// text. Findings are the archive's followed by the content's.
struct PackageContents {
    PackageArchive archive;
    std::map<std::string, PackageFile> files;
    Findings findings;

    const Json* document(const std::string& name) const;
    // The records of a JSON-lines file; empty when it is missing.
    const std::vector<JsonRecord>& records(const std::string& name) const;
    bool has(const std::string& name) const { return files.contains(name); }
    const std::string& bytes(const PackageFile& file) const { return archive.files.at(file.entryName); }
};

// Whether the events files' records are kept, or only counted and seen as they are parsed.
enum class EventRecords { keep, countOnly };

namespace OBXPackageContents {

// The longest document or JSON line parsed; a longer one is refused unread.
inline constexpr std::size_t maximumJsonBytes = std::size_t(16) << 20;

// Sees every parsed document and object line in the order of the files' names, whether it is
// kept or not. `name` is the file's name in `PackageContents::files`.
using RecordVisitor = std::function<void(
    const std::string& name, const PackageFile& file, const Json& value, std::optional<std::int64_t> line)>;

PackageContents parse(PackageArchive archive, EventRecords events, const RecordVisitor& visit);

} // namespace OBXPackageContents
