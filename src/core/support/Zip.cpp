// The ZIP package writer: the archive is built in memory, then written to a file created exclusively.
#include "core/support/Zip.hpp"

#include "core/support/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace OBXZip {
namespace {

struct SourceRelease {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceRelease>;

constexpr zip_uint32_t unixAttributes(mode_t mode)
{
    return static_cast<zip_uint32_t>(mode) << 16;
}

std::vector<std::filesystem::path> regularFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool addEntries(zip_t* archive, const std::filesystem::path& folder)
{
    const std::string top = folder.filename().string() + "/";
    const zip_int64_t directory = zip_dir_add(archive, top.c_str(), ZIP_FL_ENC_UTF_8);
    if (directory < 0
        || zip_file_set_external_attributes(
               archive, static_cast<zip_uint64_t>(directory), 0, ZIP_OPSYS_UNIX, unixAttributes(S_IFDIR | 0700))
            != 0)
        return false;
    for (const auto& file : regularFiles(folder)) {
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (!source)
            return false;
        const std::string name = top + file.filename().string();
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // The fastest deflate level: the user waits for the package, and on the collector's JSON
        // it packs about four times faster than the default level for an archive about a third larger.
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0
            || zip_file_set_external_attributes(
                   archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, unixAttributes(S_IFREG | 0600))
                != 0)
            return false;
    }
    return true;
}

// Builds the archive in memory so that the package file can be created exclusively and privately.
Source buildArchive(const std::filesystem::path& folder)
{
    zip_error_t error;
    zip_error_init(&error);
    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!buffer)
        return nullptr;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive)
        return nullptr;
    zip_source_keep(buffer.get());
    if (!addEntries(archive, folder)) {
        zip_discard(archive);
        return nullptr;
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return nullptr;
    }
    return buffer;
}

bool copyOut(zip_source_t* archive, int descriptor)
{
    if (zip_source_open(archive) != 0)
        return false;
    std::vector<char> chunk(1 << 16);
    bool ok = true;
    for (;;) {
        const zip_int64_t count = zip_source_read(archive, chunk.data(), chunk.size());
        if (count < 0) {
            ok = false;
            break;
        }
        if (count == 0)
            break;
        for (zip_int64_t written = 0; written < count;) {
            const ssize_t step = ::write(descriptor, chunk.data() + written, static_cast<std::size_t>(count - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step <= 0) {
                ok = false;
                break;
            }
            written += step;
        }
        if (!ok)
            break;
    }
    zip_source_close(archive);
    return ok;
}

// Removes `path` only while it still names the file that was created as `created`: a file put
// there by someone else after ours was moved or removed stays.
void removeIfStillOurs(const std::filesystem::path& path, const struct stat& created) noexcept
{
    struct stat named { };
    if (lstat(path.c_str(), &named) == 0 && named.st_dev == created.st_dev && named.st_ino == created.st_ino)
        unlink(path.c_str());
}

} // namespace

bool archiveFolder(const std::filesystem::path& folder, const std::filesystem::path& destination,
    const std::function<void()>& beforeCreate) noexcept
{
    try {
        const Source archive = buildArchive(folder);
        if (!archive)
            return false;
        if (beforeCreate)
            beforeCreate();
        UniqueFd output(open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Creation failed (the name exists, say): nothing here is ours, so nothing is removed.
        if (!output)
            return false;
        struct stat created { };
        if (fstat(output.get(), &created) != 0)
            return false;
        // Created 0600 on any file system that keeps permissions; one that shows others more
        // and refuses a change still holds a complete package, which is reported saved.
        if ((created.st_mode & 0077) != 0)
            fchmod(output.get(), 0600);
        if (copyOut(archive.get(), output.get()) && fsync(output.get()) == 0 && output.close() == 0)
            return true;
        removeIfStillOurs(destination, created);
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace OBXZip
