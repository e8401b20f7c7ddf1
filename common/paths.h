#pragma once
// The program names its files by fixed Windows paths ("C:\\Quorvix\\原图\\1.jpg").
// This layer maps such a path onto the native file system. On Windows a drive is
// itself; on Linux, or with a data folder named by $QUORVIX_DATA_DIR, a drive letter
// (either case) becomes the folder drives/<letter> under the program's data folder.
// Backslashes become separators and the GBK names the system's own form of Unicode.
// A native absolute path (a user typing "/home/me/合成图") is used as it is.

#include "common/text.h"

#include <filesystem>

namespace qv {

// $QUORVIX_DATA_DIR, else $XDG_DATA_HOME/quorvix, else ~/.local/share/quorvix
// (%LOCALAPPDATA%\quorvix on Windows), as resolved at start (see locations.h).
std::filesystem::path data_dir();

// The program's own library folder (its web-engine module) in an installed layout:
// <prefix>/lib/quorvix for a program in <prefix>/bin, whatever the prefix.
std::filesystem::path installed_library_dir(const std::filesystem::path& program_folder);

// True when the program in `program_folder` is an installed copy (its library folder
// exists), not one run from a build tree.
bool is_installed_copy(const std::filesystem::path& program_folder);

// True for "X:" followed by anything (a Windows drive path).
bool is_drive_path(std::string_view path);

// The native path for a program path. ".." never climbs above a drive's root.
std::filesystem::path native_path(std::string_view path);

} // namespace qv
