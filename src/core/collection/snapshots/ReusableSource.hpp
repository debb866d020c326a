// The stamp check that skips rewriting a product file's documents while the file is unchanged.
#pragma once

#include "core/platform/FileStamp.hpp"

#include <filesystem>
#include <optional>

// A product file whose derived documents are written again only when it changed: while it keeps
// the stamp it had when they were last written, a new reading would write the same bytes.
class OBXReusableSource {
public:
    // Takes the file's stamp before it is read, so that a change during the read shows next time.
    // True when its documents, as last written, still stand.
    bool unchanged(const std::filesystem::path& file)
    {
        taken_ = OBXFileStamps::settled(file);
        if (taken_ && taken_ == written_)
            return true;
        written_.reset();
        return false;
    }

    // The documents of the reading that followed `unchanged` are written. A reading that failed
    // is never marked, so the file is read again next time.
    void written() noexcept { written_ = taken_; }

private:
    std::optional<OBXFileStamp> taken_;
    std::optional<OBXFileStamp> written_;
};
