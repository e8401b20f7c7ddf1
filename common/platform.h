#pragma once
// What differs between Linux and Windows, as plain functions. Each system has its own
// file (platform_linux.cpp, platform_windows.cpp) and CMake compiles the one for the
// target, so the logic above never asks which system it runs on.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// Paths. Texts are UTF-8 on their way to the file system; a path holds the system's own
// form (UTF-8 bytes on Linux, UTF-16 on Windows), so a name outside the current code
// page still reaches the file system whole.
std::filesystem::path from_utf8(std::string_view utf8);
std::string to_utf8(const std::filesystem::path& path);

// A variable of the environment as a path; empty when unset or empty.
std::filesystem::path environment_path(const char* name);

// The user's home folder; empty when the system does not say.
std::filesystem::path home_dir();
// Where the program keeps its data and its settings when nothing else is named:
// ~/.local/share/quorvix and ~/.config/quorvix (or their XDG variables) on Linux,
// %LOCALAPPDATA%\quorvix and %APPDATA%\quorvix on Windows.
std::filesystem::path default_data_dir();
std::filesystem::path default_config_dir();

// The folder that is the root of drive `letter` (lower case) on this system, or nothing
// where drives do not exist and program paths are mapped into the data folder.
std::optional<std::filesystem::path> drive_root(char letter);

// The running program's own file.
std::filesystem::path program_file();

// True when the file (or, for a name not yet taken, its folder) may be written.
bool can_write(const std::filesystem::path& path);

// Files. Every call answers with an errno value (0 when it worked); Windows' own error
// codes are mapped onto the nearest errno value.
int process_id();
// True when no process with the id runs any more.
bool process_has_ended(std::int64_t pid);
// Creates the file (it must not exist) and writes the bytes; with `to_disk` they reach
// the disk before the call returns. `mode`, where the system has modes, is given to the
// new file (else the usual one less the umask).
int write_new_file(const std::filesystem::path& file, std::string_view bytes,
                   std::optional<std::filesystem::perms> mode, bool to_disk);
// Keeps the first `keep` bytes of the file (made when missing; a shorter file whole),
// appends the bytes after them and lets all of it reach the disk before returning.
struct FileAppend
{
    int error = 0;           // 0, or errno
    std::uintmax_t size = 0; // the file's length afterwards
};
FileAppend append_file(const std::filesystem::path& file, std::uintmax_t keep, std::string_view bytes);
// Gives `from` the name `to`, replacing a file there in one step.
int replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes a rename inside the folder reach the disk (where the system needs a call for it).
void sync_folder(const std::filesystem::path& folder);
// The errno value of a full quota, where the system has one apart from ENOSPC.
int quota_error();

struct FileRead
{
    int error = 0;       // 0, or errno (ENOENT when the file does not exist)
    bool folder = false; // the name is a folder's
    std::filesystem::perms mode = std::filesystem::perms::none;
    std::string bytes;
};
// The whole file with plain system calls (a stream opened on a folder throws on its first
// read).
FileRead read_whole_file(const std::filesystem::path& file);

// Whether a file name matches a pattern of "*" and "?" ("*.jpg"), letters of either case,
// the way the system's own file dialogs and shells match them.
bool name_matches(std::string_view name_utf8, std::string_view pattern_utf8);

// Moves the file to the user's recycle bin: the freedesktop.org trash on Linux, the
// shell's own on Windows. Never deletes outright; false when the file stays where it is.
bool recycle(const std::filesystem::path& file);

// The clock: the local calendar time now, and milliseconds since the system started.
std::tm local_time_now();
std::int64_t tick_count_ms();

// An exclusive lock on a file, held until unlock_file or until the process ends however
// it ends (the system drops it with the process, so a killed holder leaves no lock).
// It binds every process of every user that can open the file, this one too.
struct FileLockResult
{
    int error = 0; // 0 when taken; EWOULDBLOCK when another holds it; else errno
    std::intptr_t handle = -1;
};
// Opens `file` (creating it when missing) and takes the lock without waiting.
FileLockResult lock_file(const std::filesystem::path& file);
void unlock_file(std::intptr_t handle);

} // namespace qv::platform
