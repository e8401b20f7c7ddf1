#pragma once
// Folder routines over program paths (see paths.h).

#include "common/text.h"

#include <filesystem>
#include <functional>

namespace qv {

// True only when the path names an existing folder that holds no entries.
bool folder_is_empty(std::string_view path);

// Creates every missing folder along the path; true when they all exist afterwards.
bool make_folder_path(std::string_view path);

// Makes the folder exist; an existing folder and its files are left as they are.
void ensure_folder(std::string_view path);

// True for an existing file and for an existing folder.
bool file_exists(std::string_view path);

// True when the path may be emptied: it names a drive folder (or a native absolute
// folder) and, with `refuse_root`, not a drive root, the file-system root or the
// user's home folder.
bool is_safe_folder_path(std::string_view path, bool refuse_root);

// Moves one file to the desktop's trash (the system's recycle bin, or the trash of a
// self-contained data folder). Never deletes outright. Options bits:
// 1 no confirmation, 2 no error window, 4 silent (kept for callers; the trash asks
// nothing either way).
bool recycle_file(std::string_view path, int options);

// Moves every file directly inside `folder` that matches `filter` ("*.*" when empty)
// to the trash. Sub-folders, links that lead elsewhere and anything outside the
// folder are never touched. A folder may hold thousands of files: the windows run it
// on a worker, and `stop` (asked before each file) lets them end it early, leaving
// the files not yet moved where they are.
void clear_folder(std::string_view folder, std::string_view filter, const std::function<bool()>& stop = {});

} // namespace qv
