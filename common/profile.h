#pragma once
// A reader and writer of Windows profile files (config.ini): section lines in square
// brackets, "key=value" lines, GBK text. Other sections, keys and comments are kept
// as they are; the file and the section are created when missing.

#include "common/text.h"

#include <filesystem>

namespace qv {

// The value of the key, or empty when the file, the section or the key is missing.
// Values longer than 10239 bytes are cut there, as the system's reader does.
GbkText read_profile_string(const std::filesystem::path& file, std::string_view section,
                            std::string_view key);

bool write_profile_string(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view value);

} // namespace qv
