// The snapshot tests' fixture: a session over a private home, and the ways to make a product file unusable.
#pragma once

#include "TestSupport.hpp"
#include "core/collection/session/Session.hpp"
#include "core/support/Json.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A session over a private home and temporary root, with no recording key.
class SnapshotSessionTest : public ::testing::Test {
protected:
    SnapshotSessionTest()
        : session_(std::make_unique<OBXSession>(
            false, home_.path(), temporaryRoot_.path(), [] { return std::optional<OBXSecureBytes>(); }))
    { }

    // Replaces the session with one that knows `installations`.
    void recreate(std::vector<OBXInstallation> installations)
    {
        // The assignment below builds the new session before it destroys the old one, so the old
        // one is discarded first. References taken from session() before this call dangle
        // afterwards.
        session_->discard();
        session_ = std::make_unique<OBXSession>(
            false, home_.path(), temporaryRoot_.path(), [] { return std::optional<OBXSecureBytes>(); },
            std::move(installations));
    }

    OBXSession& session() { return *session_; }
    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path output(const std::string& name) const { return session_->root() / name; }

    void writeProduct(const std::string& relativePath, std::string_view content)
    {
        writeFile(home() / relativePath, content);
    }

    Json document(const std::string& name) const { return Json::parse(readFile(output(name))); }

    std::vector<Json> jsonLines(const std::string& name) const
    {
        std::vector<Json> records;
        const std::string text = readFile(output(name));
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end > start)
                records.push_back(Json::parse(text.substr(start, end - start)));
            start = end + 1;
        }
        return records;
    }

    bool isUnavailable(const std::string& label) const { return session_->unavailable().contains(label); }

    // Both directories are declared before the session: its constructor needs their paths, and
    // members are destroyed in reverse, so the session goes first.
    TemporaryDirectory home_;
    TemporaryDirectory temporaryRoot_;
    std::unique_ptr<OBXSession> session_;
};

// The ways a product file can be unusable: each leaves a path that must read as nothing.
enum class BrokenFile { missing, empty, directory, fifo, linkOutOfHome, invalidUtf8, wrongShape, truncated };

// Written by hand: a new enumerator must be added here and to the names in describe(), or loops
// over this list pass it by.
inline const std::vector<BrokenFile> allBrokenFiles
    = { BrokenFile::missing, BrokenFile::empty, BrokenFile::directory, BrokenFile::fifo, BrokenFile::linkOutOfHome,
          BrokenFile::invalidUtf8, BrokenFile::wrongShape, BrokenFile::truncated };

// Puts a broken file at `path`; `outside` is a directory outside the home for the link case.
inline void makeBroken(BrokenFile kind, const std::filesystem::path& path, const std::filesystem::path& outside,
    std::string_view validContent)
{
    std::filesystem::create_directories(path.parent_path());
    switch (kind) {
    case BrokenFile::missing:
        break;
    case BrokenFile::empty:
        writeFile(path, "");
        break;
    case BrokenFile::directory:
        std::filesystem::create_directories(path);
        break;
    case BrokenFile::fifo:
        // The assertion returns from this function only, not from the calling test. A plain open
        // of a fifo for reading waits for a writer, and here none comes.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case BrokenFile::linkOutOfHome:
        // The target holds valid content, so only its place outside the home makes the link
        // unusable.
        writeFile(outside / "target", validContent);
        std::filesystem::create_symlink(outside / "target", path);
        break;
    case BrokenFile::invalidUtf8:
        writeFile(path, std::string(validContent.substr(0, validContent.size() / 2)) + "\xff\xfe" + "\"}\n");
        break;
    case BrokenFile::wrongShape:
        writeFile(path, "[" + std::string(validContent) + "]\n");
        break;
    case BrokenFile::truncated:
        // Cuts the last three bytes, so the content must be longer than that.
        writeFile(path, validContent.substr(0, validContent.size() - 3));
        break;
    }
}

inline std::string describe(BrokenFile kind)
{
    // Indexed by the enumerator's value, so the order must be that of BrokenFile.
    constexpr const char* names[]
        = { "missing", "empty", "directory", "fifo", "link out of home", "invalid UTF-8", "wrong shape", "truncated" };
    return names[static_cast<int>(kind)];
}
