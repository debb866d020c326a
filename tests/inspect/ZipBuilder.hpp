// A ZIP builder for the inspector's tests, and the header patches that make an archive hostile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds ZIP archives in memory, including the malformed ones a hostile package would be.
class ZipBuilder {
public:
    enum class Kind { file, directory, symlink };

    struct Entry {
        std::string name;
        std::string content;
        Kind kind = Kind::file;
        bool encrypted = false;
        // The entry's comment and one extra field (identifier 0x7A7A) of the central header.
        std::string comment;
        std::string extraField;
    };

    ZipBuilder& add(std::string name, std::string content, Kind kind = Kind::file);
    ZipBuilder& addEncrypted(std::string name, std::string content);
    // Sets the comment and extra field of the entry added last.
    ZipBuilder& withHiddenBytes(std::string comment, std::string extraField);
    ZipBuilder& archiveComment(std::string comment);

    // The archive's bytes; throws when libzip refuses.
    std::string bytes() const;

private:
    std::vector<Entry> entries_;
    std::string archiveComment_;
};

namespace ZipPatch {

// Overwrites the 16-bit compression method of every local and central header.
void setCompressionMethod(std::string& archive, std::uint16_t method);
// Overwrites the 32-bit uncompressed size of every local and central header.
void setUncompressedSize(std::string& archive, std::uint32_t size);

enum class Headers { local, central, both };
// Overwrites `from` with `to`, of the same length, in the entry names of the chosen headers.
void renameEntries(std::string& archive, std::string_view from, std::string_view to, Headers headers);

} // namespace ZipPatch
