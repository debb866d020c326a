// Builds the tests' ZIP archives with libzip and patches their headers afterwards.
#include "ZipBuilder.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <stdexcept>

// Collects entries in memory, lets libzip write them as an archive, and offers patches that change
// header fields in the finished bytes. The adding methods only record what is wanted and return
// the builder for chaining; libzip is first called in bytes(), which builds a new archive on each
// call. The ZipPatch functions then work on that string, finding headers by their signatures, and
// so can make headers that disagree with the data or with each other.
ZipBuilder& ZipBuilder::add(std::string name, std::string content, Kind kind)
{
    entries_.push_back({ std::move(name), std::move(content), kind, false, {}, {} });
    return *this;
}

// Only sets a flag; the encryption, with a fixed password, is applied in bytes().
ZipBuilder& ZipBuilder::addEncrypted(std::string name, std::string content)
{
    entries_.push_back({ std::move(name), std::move(content), Kind::file, true, {}, {} });
    return *this;
}

// Changes the last entry, so at least one must have been added before.
ZipBuilder& ZipBuilder::withHiddenBytes(std::string comment, std::string extraField)
{
    entries_.back().comment = std::move(comment);
    entries_.back().extraField = std::move(extraField);
    return *this;
}

ZipBuilder& ZipBuilder::archiveComment(std::string comment)
{
    archiveComment_ = std::move(comment);
    return *this;
}

std::string ZipBuilder::bytes() const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // ZIP_TRUNCATE starts a new archive whatever the source holds; here the source is an empty
    // buffer that grows as libzip writes.
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive)
        throw std::runtime_error("cannot create an archive");
    // Closing the archive gives up its reference to the buffer. This extra one keeps the buffer
    // alive to be read afterwards, and is released by zip_source_free at the end.
    zip_source_keep(buffer);
    for (const auto& entry : entries_) {
        zip_int64_t index = -1;
        if (entry.kind == Kind::directory) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip does not copy this data but reads it when the archive is closed, so the
            // entries must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            // With ZIP_FL_OVERWRITE a second entry of the same name replaces the first, so adding
            // a name twice does not give duplicates; renameEntries can make two names equal
            // afterwards.
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index >= 0 && entry.encrypted)
                zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "password");
        }
        if (index < 0)
            throw std::runtime_error("cannot add an entry");
        const auto at = static_cast<zip_uint64_t>(index);
        // The length is passed explicitly, so the comment may contain zero bytes; it is a 16-bit
        // field, which allows at most 65535.
        if (!entry.comment.empty())
            zip_file_set_comment(archive, at, entry.comment.data(), static_cast<zip_uint16_t>(entry.comment.size()), 0);
        // ZIP_FL_CENTRAL puts the field in the central directory only, not in the local header.
        if (!entry.extraField.empty())
            zip_file_extra_field_set(archive, at, 0x7A7A, ZIP_EXTRA_FIELD_NEW,
                reinterpret_cast<const zip_uint8_t*>(entry.extraField.data()),
                static_cast<zip_uint16_t>(entry.extraField.size()), ZIP_FL_CENTRAL);
        // A symlink is added like a file, with its target as content, and only this type marks it
        // as a link.
        const mode_t type = entry.kind == Kind::symlink ? S_IFLNK : entry.kind == Kind::directory ? S_IFDIR : S_IFREG;
        // Unix modes sit in the upper 16 bits of the external attributes: a symlink's 0120600 is
        // 0xA180 and is stored as 0xA1800000.
        zip_file_set_external_attributes(
            archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(type | 0600) << 16);
    }
    if (!archiveComment_.empty())
        zip_set_archive_comment(archive, archiveComment_.data(), static_cast<zip_uint16_t>(archiveComment_.size()));
    // Entry data is read, compressed and written here, so problems with it may surface only at
    // this call.
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the archive");
    zip_source_open(buffer);
    std::string bytes;
    char chunk[65536];
    for (zip_int64_t count; (count = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<std::size_t>(count));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

namespace ZipPatch {
namespace {

// The value's type sets the width of the field: a std::uint16_t overwrites two bytes. Bytes are
// copied in the host's order, which matches ZIP's little-endian fields on a little-endian machine.
template <typename Value>
void patchAt(std::string& archive, std::string_view signature, std::size_t offset, Value value)
{
    // Continues four bytes on, just past the signature, and leaves out a match whose field would
    // reach beyond the end.
    for (auto at = archive.find(signature); at != std::string::npos; at = archive.find(signature, at + 4))
        if (at + offset + sizeof value <= archive.size())
            std::memcpy(archive.data() + at + offset, &value, sizeof value);
}

constexpr std::string_view localHeader("PK\x03\x04", 4);
constexpr std::string_view centralHeader("PK\x01\x02", 4);

// A header's name: its 16-bit length at `lengthOffset`, its bytes at `nameOffset`.
void renameIn(std::string& archive, std::string_view signature, std::size_t lengthOffset, std::size_t nameOffset,
    std::string_view from, std::string_view to)
{
    for (auto at = archive.find(signature); at != std::string::npos; at = archive.find(signature, at + 4)) {
        if (at + nameOffset > archive.size())
            continue;
        std::uint16_t length = 0;
        // In both header kinds the length field lies before the name, so the check above covers
        // this read too.
        std::memcpy(&length, archive.data() + at + lengthOffset, sizeof length);
        const auto name = std::string_view(archive).substr(at + nameOffset, length);
        // Replaces the first occurrence within each name. Since the lengths are equal, later
        // headers do not move and the search can go on from the same position.
        if (const auto found = name.find(from); found != std::string_view::npos)
            archive.replace(at + nameOffset + found, from.size(), to);
    }
}

} // namespace

void setCompressionMethod(std::string& archive, std::uint16_t method)
{
    // The central header has an extra two-byte version field near its start, so the same field
    // lies at 8 in the local header and at 10 in the central one.
    patchAt(archive, localHeader, 8, method);
    patchAt(archive, centralHeader, 10, method);
}

void setUncompressedSize(std::string& archive, std::uint32_t size)
{
    // Only the declared size changes; the compressed data stays as it was, so the two can
    // disagree.
    patchAt(archive, localHeader, 22, size);
    patchAt(archive, centralHeader, 24, size);
}

void renameEntries(std::string& archive, std::string_view from, std::string_view to, Headers headers)
{
    // Checked before anything is changed, so a refused call leaves the archive intact. A different
    // length would falsify the stored name lengths and the offsets of what follows.
    if (from.size() != to.size())
        throw std::invalid_argument("a patched name keeps its length");
    // Each test excludes the opposite choice, so `both` passes the two of them, while a single
    // choice leaves the local and central names different.
    if (headers != Headers::central)
        renameIn(archive, localHeader, 26, 30, from, to);
    if (headers != Headers::local)
        renameIn(archive, centralHeader, 28, 46, from, to);
}

} // namespace ZipPatch
