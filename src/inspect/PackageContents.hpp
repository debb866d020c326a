#pragma once

#include "core/support/Json.hpp"
#include "inspect/PackageArchive.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What a package file holds, decided by its name alone.
enum class FileKind {
    manifest,
    readMe,
    timeline,
    system,
    processes,
    listeners,
    ownership,
    metadataDocument,
    sessionMetadata,
    agentRuntime,
    launches,
    events,
    coverage,
    lifecycle,
    stallSummary,
    promptOutput,
    unknown,
};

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
    std::vector<JsonRecord> records;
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

namespace OBXPackageContents {

// The longest document or JSON line parsed; a longer one is refused unread.
inline constexpr std::size_t maximumJsonBytes = std::size_t(16) << 20;

FileKind kindOf(std::string_view name);
bool isJsonLines(FileKind kind);

PackageContents parse(PackageArchive archive);

} // namespace OBXPackageContents
