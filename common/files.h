#pragma once
// Whole-file reads and writes over program paths (see paths.h).

#include "common/text.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

namespace qv {

// No limit on the size of a file read whole.
inline constexpr std::uintmax_t kNoReadLimit = std::numeric_limits<std::uintmax_t>::max();

// The whole file, or nullopt when it cannot be read (missing, a folder, no permission,
// a read error) or holds more than `limit` bytes: the one reader of whole files, so a
// file the user picked never fills the memory.
std::optional<std::string> read_native_file(const std::filesystem::path& path,
                                            std::uintmax_t limit = kNoReadLimit);

// The whole file at a program path, or empty bytes when it cannot be read.
Bytes read_file(std::string_view path);

// How a write ended: true when the file holds the new bytes.
struct WriteResult
{
    int error = 0; // errno of the step that failed; 0 when written

    explicit operator bool() const { return error == 0; }
    // Why the file was not written, in a few words of the interface's language (GBK),
    // e.g. "磁盘空间不足"; empty when it was written.
    GbkText reason() const;
};

// Creates or replaces the file with the bytes. They go to a temporary file in the same
// folder, reach the disk (the file and then the folder are flushed), and only then take
// the file's name: a crash or a full disk leaves the old file whole, never half a file.
// Temporaries that an earlier run left behind in that folder (after a crash) are removed
// the first time this process writes there.
WriteResult write_file(std::string_view path, const Bytes& bytes);
WriteResult write_file(std::string_view path, std::string_view bytes);

// write_file for a native path (a folder the user chose, a name made from a title). With
// `keep_mode`, the new file gets those permissions (a rewritten settings file keeps its
// own); without, the usual ones less the umask.
WriteResult write_native_file(const std::filesystem::path& path, std::string_view bytes,
                              std::optional<std::filesystem::perms> keep_mode = std::nullopt);

// Keeps the first `keep` bytes of the file (all of a shorter one; the file is made when
// missing), appends the bytes and lets them reach the disk before returning: a file
// that grows by rows, where a row half written by a killed program is cut off again by
// the next append with the length recorded after the last whole one.
struct [[nodiscard]] AppendResult
{
    WriteResult written;
    std::uintmax_t size = 0; // the file's length after the append

    explicit operator bool() const { return static_cast<bool>(written); }
};
AppendResult append_native_file(const std::filesystem::path& path, std::uintmax_t keep,
                                std::string_view bytes);

// Whether the file is a temporary of write_native_file whose process has ended.
bool is_stale_temporary(const std::filesystem::path& file);

bool delete_file(std::string_view path);

} // namespace qv
