#include "common/files.h"

#include "common/gbk.h"
#include "common/paths.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace {

// ".<name>.<pid>-<n>.qvpart": hidden, and naming the process that made it, so that a later
// run can tell a crash's leftover from a write in progress.
constexpr std::string_view kTemporaryEnd = ".qvpart";

fs::path temporary_for(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    fs::path temporary = target;
    temporary.replace_filename("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++) + std::string(kTemporaryEnd));
    return temporary;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void sync_folder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Once per folder and process: the leftovers of writes that died with their process.
void remove_stale_temporaries(const fs::path& folder)
{
    static std::mutex mutex;
    static std::set<fs::path> swept;
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) {
            return;
        }
    }
    std::error_code ec;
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
    const std::string name = file.filename().string();
    if (name.size() < 2 + kTemporaryEnd.size() || name.front() != '.' || !name.ends_with(kTemporaryEnd)) {
        return false;
    }
    const std::string_view rest = std::string_view(name).substr(0, name.size() - kTemporaryEnd.size());
    const auto dot = rest.rfind('.');
    const auto dash = rest.rfind('-');
    if (dot == std::string_view::npos || dash == std::string_view::npos || dash < dot + 2) {
        return false;
    }
    const std::string_view pid_text = rest.substr(dot + 1, dash - dot - 1);
    pid_t pid = 0;
    for (const char c : pid_text) {
        if (c < '0' || c > '9' || pid > 100'000'000) {
            return false;
        }
        pid = pid * 10 + (c - '0');
    }
    // A write of a process that still runs is not touched (it may be this one).
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

GbkText WriteResult::reason() const
{
    switch (error) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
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
    if (const std::uintmax_t size = fs::file_size(path, ec); !ec) {
        if (size > limit) {
            return std::nullopt;
        }
        bytes.reserve(static_cast<std::size_t>(size));
    }
    // Read in pieces, not by the size asked beforehand: a file that grows meanwhile (or
    // a special file that tells no size) still stops at the limit.
    std::array<char, 64 * 1024> piece{};
    while (in) {
        in.read(piece.data(), piece.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > limit - std::min<std::uintmax_t>(limit, bytes.size())) {
            return std::nullopt;
        }
        bytes.append(piece.data(), got);
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

Bytes read_file(std::string_view path)
{
    const std::optional<std::string> bytes = read_native_file(native_path(path));
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes();
}

WriteResult write_file(std::string_view path, std::string_view bytes)
{
    return write_native_file(native_path(path), bytes);
}

WriteResult write_native_file(const fs::path& target, std::string_view bytes,
                              std::optional<fs::perms> keep_mode)
{
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        return WriteResult{EISDIR};
    }
    const fs::path folder = target.parent_path();
    remove_stale_temporaries(folder);
    const fs::path temporary = temporary_for(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return WriteResult{errno};
    }
    int error = 0;
    const bool mode_kept = !keep_mode || ::fchmod(fd, static_cast<mode_t>(*keep_mode & fs::perms::mask)) == 0;
    if (!mode_kept || !write_all(fd, bytes) || ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return WriteResult{error};
    }
    sync_folder(folder);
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
    if (fs::is_directory(fs::symlink_status(p, ec))) {
        return false;
    }
    return fs::remove(p, ec);
}

} // namespace qv
