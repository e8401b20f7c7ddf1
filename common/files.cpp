/*
 * Reads and writes whole files by native path and turns write error codes into GBK reasons for the
 * user. A write goes to a hidden temporary beside the target, named after this process's id and a
 * counter; the temporary then replaces the target, and the folder is synced. Before the first
 * write into a folder, temporaries left by processes that have ended are deleted. Reads go in
 * fixed-size pieces and fail past a byte limit.
 */
#include "common/files.h"

#include "common/gbk.h"
#include "common/paths.h"
#include "common/platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

// ".<name>.<pid>-<n>.qvpart": hidden, and naming the process that made it, so that a later
// run can tell a crash's leftover from a write in progress.
constexpr std::string_view kTemporaryEnd = ".qvpart";

fs::path temporary_for(const fs::path& target)
{
    // Atomic, so concurrent writes to the same target from this process still get distinct
    // temporary names.
    static std::atomic<unsigned> counter{0};
    // e.g. target "a/x.csv" in process 42 with counter 3 gives "a/.x.csv.42-3.qvpart".
    fs::path name = ".";
    name += target.filename();
    std::string tail(1, '.');
    tail += std::to_string(platform::process_id());
    tail += '-';
    tail += std::to_string(counter++);
    tail += kTemporaryEnd;
    name += tail;
    fs::path temporary = target;
    temporary.replace_filename(name);
    return temporary;
}

// Once per folder and process: the leftovers of writes that died with their process.
void remove_stale_temporaries(const fs::path& folder)
{
    static std::mutex mutex;
    static std::set<fs::path> swept;
    {
        const std::lock_guard lock(mutex);
        // The set is guarded by the mutex; insert gives false for a folder already in it, so each
        // folder is scanned at most once per process, even when removals fail.
        if (!swept.insert(folder).second) {
            return;
        }
    }
    std::error_code ec;
    // An iteration error ends the sweep without a report, and a failed removal is skipped.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_stale_temporary(it->path())) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

} // namespace

bool is_stale_temporary(const fs::path& file)
{
    const std::string name = platform::to_utf8(file.filename());
    // The name needs a leading dot, at least one more byte, and the ending.
    if (name.size() < 2 + kTemporaryEnd.size() || name.front() != '.' || !name.ends_with(kTemporaryEnd)) {
        return false;
    }
    const std::string_view rest = std::string_view(name).substr(0, name.size() - kTemporaryEnd.size());
    const auto dot = rest.rfind('.');
    const auto dash = rest.rfind('-');
    // The pid sits between the last '.' and the last '-' and has at least one byte; e.g.
    // ".x.csv.42-3.qvpart" gives "42".
    if (dot == std::string_view::npos || dash == std::string_view::npos || dash < dot + 2) {
        return false;
    }
    const std::string_view pid_text = rest.substr(dot + 1, dash - dot - 1);
    std::int64_t pid = 0;
    for (const char c : pid_text) {
        // Digits only, and the cap is checked before each multiplication, so the value stays far
        // inside 64 bits.
        if (c < '0' || c > '9' || pid > 100'000'000) {
            return false;
        }
        pid = pid * 10 + (c - '0');
    }
    // A write of a process that still runs is not touched (it may be this one).
    return platform::process_has_ended(pid);
}

GbkText WriteResult::reason() const
{
    // Checked before the switch because the quota code comes from a function call, which cannot be
    // a case label.
    if (error == platform::quota_error()) {
        return utf8_to_gbk("磁盘空间不足");
    }
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
    case EFBIG:
        return utf8_to_gbk("磁盘空间不足");
    case EACCES:
    case EPERM:
    case EROFS:
        return utf8_to_gbk("没有写入权限");
    case ENOENT:
    case ENOTDIR:
        return utf8_to_gbk("文件夹不存在");
    case EISDIR:
        return utf8_to_gbk("同名的文件夹已存在");
    case ENAMETOOLONG:
        return utf8_to_gbk("文件名太长");
    default:
        // Any other code is shown by its number inside the message.
        return utf8_to_gbk("写入出错（错误码 ") + format_integer(error) + utf8_to_gbk("）");
    }
}

std::optional<std::string> read_native_file(const fs::path& path, std::uintmax_t limit)
{
    std::error_code ec;
    // A folder opens like a file here.
    if (fs::is_directory(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    // When the size cannot be read, the reserve is skipped and the loop below still holds the
    // limit.
    if (const std::uintmax_t size = fs::file_size(path, ec); !ec) {
        if (size > limit) {
            return std::nullopt;
        }
        bytes.reserve(static_cast<std::size_t>(size));
    }
    // Read in pieces, not by the size asked beforehand: a file that grows meanwhile (or
    // a special file that tells no size) still stops at the limit.
    std::array<char, std::size_t{64} * 1024> piece{};
    while (in) {
        in.read(piece.data(), piece.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        // Compares against the room left under the limit instead of adding, so the sum cannot
        // overflow; e.g. a limit of 100 with 90 bytes held allows at most 10 more.
        if (got > limit - std::min<std::uintmax_t>(limit, bytes.size())) {
            return std::nullopt;
        }
        bytes.append(piece.data(), got);
    }
    // End of file ends the loop normally; only bad() means a read error.
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

Bytes read_file(std::string_view path)
{
    const std::optional<std::string> bytes = read_native_file(native_path(path));
    // An unreadable file and an empty file both give empty Bytes.
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes();
}

WriteResult write_file(std::string_view path, std::string_view bytes)
{
    return write_native_file(native_path(path), bytes);
}

AppendResult append_native_file(const fs::path& path, std::uintmax_t keep, std::string_view bytes)
{
    const platform::FileAppend appended = platform::append_file(path, keep, bytes);
    return AppendResult{WriteResult{appended.error}, appended.size};
}

WriteResult write_native_file(const fs::path& target, std::string_view bytes,
                              std::optional<fs::perms> keep_mode)
{
    std::error_code ec;
    // Refused early with EISDIR, which reason() turns into its folder message.
    if (fs::is_directory(target, ec)) {
        return WriteResult{EISDIR};
    }
    const fs::path folder = target.parent_path();
    remove_stale_temporaries(folder);
    const fs::path temporary = temporary_for(target);
    // A failed write of the temporary returns before the target is touched.
    if (const int error = platform::write_new_file(temporary, bytes, keep_mode, true); error != 0) {
        return WriteResult{error};
    }
    if (const int error = platform::replace_file(temporary, target); error != 0) {
        // The replace failed: the temporary is removed so that it does not linger, and the target
        // is not changed by this code.
        fs::remove(temporary, ec);
        return WriteResult{error};
    }
    // Sync errors are not reported; the write counts as done once the replace succeeds.
    platform::sync_folder(folder);
    return {};
}

WriteResult write_file(std::string_view path, const Bytes& bytes)
{
    return write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool delete_file(std::string_view path)
{
    std::error_code ec;
    const fs::path p = native_path(path);
    // symlink_status does not follow a link, so a link to a folder is removed as a link, and only
    // a real folder gives false.
    if (fs::is_directory(fs::symlink_status(p, ec))) {
        return false;
    }
    return fs::remove(p, ec);
}

} // namespace qv
