#pragma once
// A trash folder in the freedesktop.org layout (files/ and info/ with a .trashinfo per
// file): the Linux desktop's trash, and the trash of a self-contained data folder.

#include <filesystem>

namespace qv {

// Moves the file into the trash folder under a name not yet taken there. False, with
// the file left where it is, when it cannot be moved (another file system, say).
bool move_to_trash_folder(const std::filesystem::path& file, const std::filesystem::path& trash);

} // namespace qv
