#pragma once
// Whole-file reads and writes over program paths (see paths.h).

#include "common/text.h"

#include <filesystem>

namespace qv {

// The whole file, or empty bytes when it cannot be read.
Bytes read_file(std::string_view path);

// Creates or truncates the file and writes the bytes. Written to a temporary file
// beside it and renamed over it, so a failed write never leaves half a file.
bool write_file(std::string_view path, const Bytes& bytes);
bool write_file(std::string_view path, std::string_view bytes);

// write_file for a native path (a folder the user chose, a name made from a title).
bool write_native_file(const std::filesystem::path& path, std::string_view bytes);

bool delete_file(std::string_view path);

} // namespace qv
