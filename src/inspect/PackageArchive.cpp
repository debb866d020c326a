// Reads a package's ZIP archive in memory within the read budget, with a finding for each refusal.
#include "inspect/PackageArchive.hpp"

#include "core/collection/PackageLayout.hpp"
#include "inspect/LocalHeaders.hpp"
#include "inspect/PackageContents.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

namespace OBXPackageArchive {
namespace {

// Opens the ZIP bytes with libzip, copies the acceptable entries into memory and records a finding
// for what it refuses. The free function read checks the archive's size, hands the bytes to a
// Reader and then looks for local headers the directory leaves out. Inside the Reader each entry
// goes through readEntry's tests, from its name to its content, and its comments and extra fields
// are collected even when it was refused. Names and byte totals carry over from entry to entry, so
// the folder can be settled only after the last one.
struct ArchiveClose {
    // zip_discard frees the handle without writing anything back, and unlike zip_close it cannot
    // fail and leave the archive open.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveClose>;

// Entry handles live only inside readContent, so each is closed before the archive it came from.
struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, FileClose>;

// These findings concern an archive or an entry as a whole, so they carry no line and no key path.
void add(Findings& findings, std::string check, std::string file, std::string detail)
{
    findings.push_back({ std::move(check), std::move(file), std::nullopt, "", std::move(detail) });
}

// A name that could point outside the folder it is extracted into, or that no file system
// agrees on, is never trusted as a file name.
bool isUnsafeName(std::string_view name)
{
    // A backslash separates folders on Windows, and a colon in second place, as in "C:x", names a
    // drive there.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos
        || (name.size() >= 2 && name[1] == ':'))
        return true;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    // Splits the name at its slashes: "a/../b" gives "a", ".." and "b", and the second is refused.
    // A dot inside a longer part, as in "a..b", is allowed. After a final slash, start equals the
    // size, which substr still accepts and answers with an empty part.
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        const auto part = name.substr(start, end - start);
        if (part == ".." || part == ".")
            return true;
        start = end + 1;
    }
    return false;
}

// Where an entry sits in the archive, for findings about entries that are not files of the
// package: their names are the package's text and are not repeated.
std::string entryLabel(zip_uint64_t index)
{
    // Places count from one, so index 0 is "entry #1".
    return "entry #" + std::to_string(index + 1);
}

// A file the collector writes is named by its name; any other entry by its place.
std::string fileLabel(const std::string& inner, zip_uint64_t index)
{
    return OBXPackageFields::kindOf(inner) == FileKind::unknown ? entryLabel(index) : inner;
}

// Reads one archive once: the results gather in result_, which read() moves out at the end. The
// bytes are viewed and not copied, so they must outlive the Reader.
class Reader {
public:
    Reader(std::string_view bytes, const ReadBudget& budget)
        : bytes_(bytes)
        , budget_(budget)
    { }

    PackageArchive read()
    {
        Archive archive = open(0);
        if (!archive)
            return std::move(result_);
        // This second opening only tests consistency and its handle is dropped at once. A failure
        // adds a finding, but reading goes on with the first handle.
        if (!open(ZIP_CHECKCONS))
            add(result_.findings, "archive-inconsistent", "",
                "The archive's directory and its entries disagree; another reader may see other content.");
        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        // Checked before the loop, so an archive with a huge directory costs no work per entry.
        if (count < 0 || static_cast<std::size_t>(count) > budget_.entries) {
            add(result_.findings, "too-many-entries", "", "The archive holds more entries than a package can.");
            return std::move(result_);
        }
        readHiddenBytes(archive.get(), "the archive comment", nullptr);
        for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
            // Comparing the number of stored files before and after shows whether readEntry kept
            // this entry. One that was not kept is listed as unsearched, unless it is a directory
            // entry without data.
            const std::size_t before = result_.files.size();
            readEntry(archive.get(), index);
            readHiddenBytes(archive.get(), entryLabel(index), &index);
            if (result_.files.size() == before && !isEmptyDirectory(archive.get(), index))
                result_.unsearched.push_back(entryLabel(index));
        }
        checkFolders();
        return std::move(result_);
    }

private:
    Archive open(int flags)
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer, which stays the caller's.
        zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            add(result_.findings, "archive-unreadable", "", "The archive could not be opened.");
            return nullptr;
        }
        zip_t* archive = zip_open_from_source(source, flags | ZIP_RDONLY, &error);
        if (!archive) {
            // The archive takes over the source only when opening succeeds; after a failure it
            // must be freed here.
            zip_source_free(source);
            // Only the plain opening reports its failure here, since read() words the finding for
            // the consistency test itself. The message belongs to the error object, so it is
            // copied before zip_error_fini.
            if (flags == 0)
                add(result_.findings, "archive-unreadable", "",
                    std::string("The file is not a readable ZIP archive: ") + zip_error_strerror(&error) + ".");
        }
        zip_error_fini(&error);
        return Archive(archive);
    }

    // Each test ends the entry with one finding, and later tests rely on the earlier ones: the
    // name is known to be usable before it is split, and the size is within the budget before
    // content is read.
    void readEntry(zip_t* archive, zip_uint64_t index)
    {
        zip_stat_t header;
        zip_stat_init(&header);
        if (zip_stat_index(archive, index, 0, &header) != 0 || !(header.valid & ZIP_STAT_NAME)) {
            add(result_.findings, "entry-unreadable", entryLabel(index), "The entry's header cannot be read.");
            return;
        }
        const std::string name = header.name;
        // A name with a control byte other than CR, LF or tab is decoded by libzip as code page
        // 437, whose table draws those bytes as symbols; a tool that extracts the entry uses the
        // raw bytes, so they are checked too.
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!raw || isUnsafeName(name) || isUnsafeName(raw)) {
            add(result_.findings, "entry-name-unsafe", entryLabel(index),
                "The entry's name is absolute, climbs out of its folder or holds control characters.");
            return;
        }
        // The first entry of a name is the one considered; a later one is reported and not read.
        if (!seen_.insert(name).second) {
            add(result_.findings, "entry-duplicate", entryLabel(index), "Two entries carry the same name.");
            return;
        }
        const auto slash = name.find('/');
        // Without a slash, substr returns the whole name, so a loose "notes.txt" counts as a
        // second top-level name beside the folder and checkFolders reports that as well.
        topLevel_.insert(name.substr(0, slash));
        if (slash == std::string::npos) {
            add(result_.findings, "entry-outside-folder", entryLabel(index),
                "The entry lies outside the collection folder.");
            return;
        }
        const std::string inner = name.substr(slash + 1);
        const bool directory = name.back() == '/';
        const std::string label = fileLabel(inner, index);
        // Besides adding the finding, this keeps the entry's inner name in the refused set. The
        // refusals that call add directly do not.
        const auto refuse = [&](std::string check, std::string detail) {
            result_.refused.insert(inner);
            add(result_.findings, std::move(check), label, std::move(detail));
        };
        // Comes before the directory branch, so an entry named like a folder but marked as a link
        // is refused too.
        if (!hasRegularType(archive, index, directory))
            return refuse("entry-link", "The entry is a link or another special file, not a regular file.");
        if (directory) {
            // The entry for the collection folder itself, such as "Corvantide-OBX-1/", has an
            // empty inner name and passes without a finding.
            if (!inner.empty())
                add(result_.findings, "nested-entry", entryLabel(index), "The collection folder holds a sub-folder.");
            return;
        }
        if (inner.find('/') != std::string::npos) {
            add(result_.findings, "nested-entry", entryLabel(index), "The entry lies in a sub-folder.");
            return;
        }
        if ((header.valid & ZIP_STAT_ENCRYPTION_METHOD) && header.encryption_method != ZIP_EM_NONE)
            return refuse("entry-encrypted", "The entry is encrypted.");
        if (!(header.valid & ZIP_STAT_COMP_METHOD) || !zip_compression_method_supported(header.comp_method, 0))
            return refuse("entry-unsupported", "The entry uses a compression method that cannot be read.");
        // A missing size is refused as well, because readContent allocates its buffer from the
        // declared number.
        if (!(header.valid & ZIP_STAT_SIZE) || header.size > budget_.entryBytes)
            return refuse("entry-too-large", "The entry declares more bytes than a package file may hold.");
        // Subtracting avoids the overflow that adding a huge declared size could cause, and total_
        // never exceeds the budget, so the difference cannot wrap. With a budget of 100 and 70
        // bytes used, an entry of 30 passes and one of 31 is refused.
        if (header.size > budget_.totalBytes - total_)
            return refuse(
                "archive-budget-exceeded", "The entries together declare more bytes than a package may hold.");
        auto content = readContent(archive, index, header.size, label);
        // readContent has already added the finding, so only the name is noted here.
        if (!content) {
            result_.refused.insert(inner);
            return;
        }
        total_ += content->size();
        result_.files.emplace(inner, std::move(*content));
    }

    // A directory entry that declares data, or whose header cannot be read, does not count as
    // empty and so ends up among the unsearched entries.
    static bool isEmptyDirectory(zip_t* archive, zip_uint64_t index)
    {
        zip_stat_t header;
        zip_stat_init(&header);
        return zip_stat_index(archive, index, 0, &header) == 0 && (header.valid & ZIP_STAT_NAME)
            && std::string_view(header.name).ends_with('/') && (header.valid & ZIP_STAT_SIZE) && header.size == 0;
    }

    // Comments and extra fields, bounded by what the ZIP format allows (64 KiB each).
    void readHiddenBytes(zip_t* archive, const std::string& place, const zip_uint64_t* index)
    {
        zip_uint32_t length = 0;
        // The index is a pointer so that null can mean the archive's own comment, while 0 remains
        // a valid entry.
        if (!index) {
            int commentLength = 0;
            if (const char* comment = zip_get_archive_comment(archive, &commentLength, ZIP_FL_ENC_RAW);
                comment && commentLength > 0)
                result_.hiddenBytes.emplace_back(place, std::string(comment, static_cast<std::size_t>(commentLength)));
            return;
        }
        if (const char* comment = zip_file_get_comment(archive, *index, &length, ZIP_FL_ENC_RAW); comment && length > 0)
            result_.hiddenBytes.emplace_back(place + " comment", std::string(comment, length));
        // An entry's extra fields are stored separately in its local header and in the central
        // directory and may differ, so both sides are collected. A negative count, libzip's sign
        // of an error, skips the loop.
        for (const zip_flags_t side : { ZIP_FL_LOCAL, ZIP_FL_CENTRAL }) {
            const zip_int16_t fields = zip_file_extra_fields_count(archive, *index, side);
            for (zip_int16_t field = 0; field < fields; ++field) {
                zip_uint16_t identifier = 0;
                zip_uint16_t size = 0;
                const zip_uint8_t* data = zip_file_extra_field_get(
                    archive, *index, static_cast<zip_uint16_t>(field), &identifier, &size, side);
                if (data && size > 0)
                    result_.hiddenBytes.emplace_back(
                        place + " extra field", std::string(reinterpret_cast<const char*>(data), size));
            }
        }
    }

    // Attributes that cannot be read make the entry count as not regular.
    static bool hasRegularType(zip_t* archive, zip_uint64_t index, bool directory)
    {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
            return false;
        // Only entries marked as made on Unix are judged by file mode; those from other systems
        // pass.
        if (system != ZIP_OPSYS_UNIX)
            return true;
        // The upper 16 bits hold the Unix mode. Attributes of 0xA1FF0000 give mode 0120777, a
        // symbolic link, which is refused; a mode without type bits is accepted.
        const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
        return type == 0 || type == (directory ? S_IFDIR : S_IFREG);
    }

    // Reads one byte more than declared, so that an entry longer than its header says is caught
    // without ever holding more than the budget allows.
    std::optional<std::string> readContent(
        zip_t* archive, zip_uint64_t index, zip_uint64_t declared, const std::string& label)
    {
        EntryFile file(zip_fopen_index(archive, index, 0));
        if (!file) {
            add(result_.findings, "entry-unreadable", label, "The entry cannot be opened.");
            return std::nullopt;
        }
        // For a declared size of 10 the buffer holds 11 bytes: an entry of 12 fills all 11, one of
        // 7 stops at 7, and both differ from 10.
        std::string content(static_cast<std::size_t>(declared) + 1, '\0');
        std::size_t filled = 0;
        // zip_fread may deliver fewer bytes than asked for, so reading goes on until the end of
        // the data or a full buffer.
        while (filled < content.size()) {
            const zip_int64_t step = zip_fread(file.get(), content.data() + filled, content.size() - filled);
            if (step < 0) {
                add(result_.findings, "entry-unreadable", label, "The entry's data is damaged or truncated.");
                return std::nullopt;
            }
            if (step == 0)
                break;
            filled += static_cast<std::size_t>(step);
        }
        if (filled != declared) {
            add(result_.findings, "entry-size-mismatch", label,
                "The entry holds another number of bytes than its header declares.");
            return std::nullopt;
        }
        // Drops the spare byte that was there to catch an overlong entry.
        content.resize(filled);
        return content;
    }

    void checkFolders()
    {
        // Needs the names of all entries, so it runs after the loop. Unless there is exactly one
        // top-level name and it has the prefix, result_.folder stays empty.
        if (topLevel_.size() == 1 && topLevel_.begin()->starts_with(OBXPackageLayout::folderPrefix)) {
            result_.folder = *topLevel_.begin();
            return;
        }
        add(result_.findings, "top-level-folder", "",
            topLevel_.empty() ? "The archive is empty."
                              : "The archive does not hold exactly one top-level folder named Corvantide-OBX-.");
    }

    std::string_view bytes_;
    ReadBudget budget_;
    PackageArchive result_;
    std::set<std::string> seen_;
    std::set<std::string> topLevel_;
    // Grows only by content that was read in full and matched its declared size.
    std::size_t total_ = 0;
};

} // namespace

// Does not throw: every outcome, running out of memory included, comes back as an archive with
// findings.
PackageArchive read(std::string_view zipBytes, const ReadBudget& budget) noexcept
{
    try {
        // Tested before libzip sees the bytes.
        if (zipBytes.size() > budget.archiveBytes) {
            PackageArchive tooLarge;
            add(tooLarge.findings, "archive-too-large", "", "The package file is larger than a package can be.");
            return tooLarge;
        }
        PackageArchive archive = Reader(zipBytes, budget).read();
        // Works on the raw bytes and so also runs when the Reader stopped early; its finding comes
        // after the Reader's own.
        if (OBXLocalHeaders::countUnlisted(zipBytes) > 0)
            add(archive.findings, "hidden-local-header", "",
                "The archive holds a local file header its directory does not list; a streaming reader "
                "may see other content.");
        return archive;
    } catch (...) {
        // Starts from an empty archive, so files and findings gathered before the exception are
        // not reported.
        PackageArchive failed;
        add(failed.findings, "archive-unreadable", "", "The archive could not be read within the memory available.");
        return failed;
    }
}

} // namespace OBXPackageArchive
