// Paths as the window shows them.
#pragma once

#include <QString>

#include <filesystem>

// A path as the window shows it: the home directory written "~", as a Linux desktop does.
QString displayPath(const std::filesystem::path& path, const std::filesystem::path& home);
