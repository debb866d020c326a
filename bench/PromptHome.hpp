// The product home that the saved prompt benchmarks collect from.
#pragma once

#include "TestSupport.hpp"
#include "core/support/Json.hpp"
#include "core/support/TimeText.hpp"

#include <filesystem>

// Saved prompt collection at its limits: a product home with two stores of 300 lines, every line
// an eligible record of about 50 KB, and a usage report that names their product session.
namespace OBXPromptHome {

inline constexpr int linesPerStore = 300;

// One record with prompt and output texts of 25,000 bytes each.
Json largeRecord(OBXTime stamp, int index);

class Home {
public:
    Home();
    const std::filesystem::path& home() const { return home_.path(); }

private:
    TemporaryDirectory home_;
};

} // namespace OBXPromptHome
