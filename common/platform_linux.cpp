/*
 * Linux versions of the platform functions. Paths are plain UTF-8 bytes, and base folders come
 * from HOME and the XDG variables. File work goes through POSIX calls that answer with errno. The
 * write calls keep the first error seen across writing, syncing and closing. replace_file and then
 * sync_folder let a caller rename a finished file into place and make that rename durable.
 * lock_file returns its descriptor as the handle that unlock_file closes.
 */
#include "common/platform.h"

#include "common/trash_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace fs = std::filesystem;

fs::path from_utf8(std::string_view utf8)
{
    return fs::path(std::string(utf8));
}

std::string to_utf8(const fs::path& path)
{
    return path.string();
}

fs::path environment_path(const char* name)
{
    const char* value = std::getenv(name);
    // An empty value counts as unset, so HOME set to "" falls back like a missing HOME.
    return value && *value ? fs::path(value) : fs::path();
}

fs::path home_dir()
{
    return environment_path("HOME");
}

namespace {

// A base folder of the freedesktop layout: $<variable> when it is set and not empty,
// else $HOME/<under_home> (/tmp standing in for a missing HOME).
fs::path xdg_folder(const char* variable, const char* under_home)
{
    if (fs::path set = environment_path(variable); !set.empty()) {
        return set;
    }
    const fs::path home = home_dir();
    return (home.empty() ? fs::path("/tmp") : home) / under_home;
}

} // namespace

fs::path default_data_dir()
{
    return xdg_folder("XDG_DATA_HOME", ".local/share") / "quorvix";
}

fs::path default_config_dir()
{
    return xdg_folder("XDG_CONFIG_HOME", ".config") / "quorvix";
}

std::optional<fs::path> drive_root(char /*letter*/)
{
    return std::nullopt;
}

fs::path program_file()
{
    std::error_code ec;
    // /proc/self/exe is a link to the running program; any failure to read it gives an empty path.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

bool can_write(const fs::path& path)
{
    std::error_code ec;
    // For a name not yet taken, the parent folder's write access decides; access() checks the real
    // user's rights.
    return fs::exists(path, ec) ? ::access(path.c_str(), W_OK) == 0
                                : ::access(path.parent_path().c_str(), W_OK) == 0;
}

int process_id()
{
    return static_cast<int>(::getpid());
}

bool process_has_ended(std::int64_t pid)
{
    // Signal 0 only probes. Only ESRCH counts as ended, so EPERM (a process of another user) still
    // reads as running.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

namespace {

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than asked; the loop sends the rest and retries after an
        // interruption by a signal.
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

} // namespace

int write_new_file(const fs::path& file, std::string_view bytes, std::optional<fs::perms> mode, bool to_disk)
{
    // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing file is never
    // overwritten.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    // fchmod sets the exact mode, without the umask that open applied to 0666.
    const bool mode_kept = !mode || ::fchmod(fd, static_cast<mode_t>(*mode & fs::perms::mask)) == 0;
    if (!mode_kept || !write_all(fd, bytes) || (to_disk && ::fsync(fd) != 0)) {
        error = errno;
    }
    // close can report a delayed write error, so it counts when nothing failed earlier.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // The file is removed only after a failure, and O_EXCL guarantees this call created it.
    if (error != 0) {
        ::unlink(file.c_str());
    }
    return error;
}

FileAppend append_file(const fs::path& file, std::uintmax_t keep, std::string_view bytes)
{
    FileAppend result;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    auto size = static_cast<std::uintmax_t>(info.st_size);
    // keep caps the kept length. A 100-byte file with keep 40 is cut to 40 and the bytes follow
    // from there; with keep 200 all 100 bytes stay.
    if (size > keep) {
        size = keep;
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0 || !write_all(fd, bytes) || ::fsync(fd) != 0) {
        result.error = errno;
    }
    if (::close(fd) != 0 && result.error == 0) {
        result.error = errno;
    }
    // The length is worked out from the kept size and the bytes, not measured from the file.
    result.size = size + bytes.size();
    return result;
}

int replace_file(const fs::path& from, const fs::path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void sync_folder(const fs::path& folder)
{
    // An empty folder means the current one. A read-only descriptor on a folder is enough for
    // fsync to flush its entries.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int quota_error()
{
    return EDQUOT;
}

FileRead read_whole_file(const fs::path& file)
{
    FileRead content;
    struct stat info
    {
    };
    if (::stat(file.c_str(), &info) != 0) {
        content.error = errno;
        return content;
    }
    // Only the permission bits (07777) are kept, not the file-type bits.
    content.mode = static_cast<fs::perms>(info.st_mode & 07777);
    if (S_ISDIR(info.st_mode)) {
        content.folder = true;
        content.error = EISDIR;
        return content;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        content.error = errno;
        return content;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            content.error = errno;
            // A read error drops what was already read, so a caller never receives part of a file.
            content.bytes.clear();
            break;
        }
        if (n == 0) {
            break;
        }
        content.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool name_matches(std::string_view name_utf8, std::string_view pattern_utf8)
{
    // FNM_CASEFOLD ignores case; FNM_PERIOD keeps a leading dot from matching * or ?.
    return fnmatch(std::string(pattern_utf8).c_str(), std::string(name_utf8).c_str(),
                   FNM_CASEFOLD | FNM_PERIOD) == 0;
}

bool recycle(const fs::path& file)
{
    // The trash sits under the same XDG data base as default_data_dir, outside the quorvix folder.
    return move_to_trash_folder(file, xdg_folder("XDG_DATA_HOME", ".local/share") / "Trash");
}

std::tm local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one.
    localtime_r(&now, &local);
    return local;
}

std::int64_t tick_count_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // CLOCK_MONOTONIC does not jump when the clock is set. For example, 5 s and 250000000 ns give
    // 5250 ms.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

FileLockResult lock_file(const fs::path& file)
{
    // Another user's lock file may be ours to read only: a lock needs no more.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
        // Only a refusal of access leads to the read-only retry; other errors fail straight away.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        return {errno, -1};
    }
    // flock, not fcntl: its lock belongs to this open file, so a second open in the same
    // process is refused as another process would be.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The descriptor is closed on failure, so no open file is left behind.
        const int error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
        ::close(fd);
        return {error, -1};
    }
    return {0, fd};
}

void unlock_file(std::intptr_t handle)
{
    if (handle >= 0) {
        ::close(static_cast<int>(handle)); // drops the lock
    }
}

} // namespace qv::platform
