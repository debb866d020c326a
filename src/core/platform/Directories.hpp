// Where the user's home and temporary directories are.
#pragma once

#include <filesystem>

namespace OBXDirectories {

// $HOME, else the password database's entry for the current user.
std::filesystem::path home();

// The user's temporary directory: $TMPDIR when set and not empty, else "/tmp".
std::filesystem::path temporary();

} // namespace OBXDirectories
