#pragma once
// Whole-file reads and writes over program paths (see paths.h).

#include "common/text.h"

namespace qv {

// The whole file, or empty bytes when it cannot be read.
Bytes read_file(std::string_view path);

// Creates or truncates the file and writes the bytes. Written to a temporary file
// beside it and renamed over it, so a failed write never leaves half a file.
bool write_file(std::string_view path, const Bytes& bytes);
bool write_file(std::string_view path, std::string_view bytes);

bool delete_file(std::string_view path);

} // namespace qv
