// The tests' temporary directories and their whole-file reads, writes and permission bits.
#include "TestSupport.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// Gives each test a uniquely named directory that lives as long as its object, plus small file
// helpers that throw when a file can't be opened, written or examined. Cleanup works the other way
// and ignores errors, since it runs in a destructor.
TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "obx-test-XXXXXX").string();
    // `mkdtemp` replaces the X characters in place, so `pattern` then holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // Resolved, so that paths built from it match resolved ones even where the temporary directory
    // is reached through a link.
    path_ = std::filesystem::canonical(pattern);
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    // Tests may leave read-only folders behind; open them up so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // `is_directory` follows links; without the second test, a link's target outside the
        // directory would have its permissions changed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(
                it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!stream)
        throw std::runtime_error("cannot write " + path.string());
}

unsigned fileMode(const std::filesystem::path& path)
{
    struct stat info { };
    // `lstat` reports on a link itself, not its target.
    if (lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path.string());
    // Drops the file type but keeps the set-ID and sticky bits.
    return info.st_mode & 07777;
}
