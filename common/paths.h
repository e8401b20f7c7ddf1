#pragma once
// The program names its files by fixed Windows paths ("C:\\Quorvix\\原图\\1.jpg").
// This layer maps such a path onto the native file system: a drive letter (either
// case) becomes the folder drives/<letter> under the program's data folder,
// backslashes become separators and the GBK names become UTF-8. A native absolute
// path (a user typing "/home/me/合成图") is used as it is.

#include "common/text.h"

#include <filesystem>

namespace qv {

// $QUORVIX_DATA_DIR, else $XDG_DATA_HOME/quorvix, else ~/.local/share/quorvix.
std::filesystem::path data_dir();

// True for "X:" followed by anything (a Windows drive path).
bool is_drive_path(std::string_view path);

// The native path for a program path. ".." never climbs above a drive's root.
std::filesystem::path native_path(std::string_view path);

} // namespace qv
