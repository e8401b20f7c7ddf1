/*
 * Windows versions of the platform functions. Texts cross into the system as UTF-16 through wide
 * and narrow, and base folders come from USERPROFILE, LOCALAPPDATA and APPDATA. File work uses
 * Win32 calls. Handle owns a system handle and closes it on destruction, so early returns leave
 * nothing open. Failures that return a code pass through errno_of, which folds unlisted codes into
 * EIO, so callers test the same errno values as on Linux. lock_file hands its raw handle out as an
 * integer, because the lock must outlive the call.
 */
#include "common/platform.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

namespace qv::platform {

namespace fs = std::filesystem;

namespace {

std::wstring wide(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    // The first call, with no buffer, only measures the UTF-16 length; the second fills a string
    // of exactly that size. An explicit length means no terminating zero is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    // Same two-pass measure-then-convert as wide, in the other direction.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// The system's error codes that a write meets, as the errno values the program reports.
int errno_of(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EIO;
    }
}

// Owns one system handle. Both INVALID_HANDLE_VALUE and null count as empty, since CreateFileW
// fails with the first and OpenProcess with the second. Copying is deleted, so a handle is closed
// only once.
class Handle final
{
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle()
    {
        if (valid()) {
            CloseHandle(h_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    void close()
    {
        if (valid()) {
            CloseHandle(h_);
        }
        // Marking the handle empty lets the destructor skip a second CloseHandle.
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

fs::path known_folder_variable(const wchar_t* name)
{
    const wchar_t* value = _wgetenv(name);
    // An empty value counts as unset, as environment_path does on Linux.
    return value && *value ? fs::path(std::wstring(value)) : fs::path();
}

} // namespace

fs::path from_utf8(std::string_view utf8)
{
    return fs::path(wide(utf8));
}

std::string to_utf8(const fs::path& path)
{
    return narrow(path.native());
}

fs::path environment_path(const char* name)
{
    return known_folder_variable(wide(name).c_str());
}

fs::path home_dir()
{
    return known_folder_variable(L"USERPROFILE");
}

fs::path default_data_dir()
{
    const fs::path local = known_folder_variable(L"LOCALAPPDATA");
    // Without LOCALAPPDATA the data folder falls back to the temporary folder.
    return (local.empty() ? fs::temp_directory_path() : local) / "quorvix";
}

fs::path default_config_dir()
{
    const fs::path roaming = known_folder_variable(L"APPDATA");
    // Without APPDATA the config folder sits beside the data folder, under LOCALAPPDATA or the
    // temporary folder.
    return (roaming.empty() ? default_data_dir().parent_path() : roaming) / "quorvix";
}

std::optional<fs::path> drive_root(char letter)
{
    std::wstring root = L"X:\\";
    // The letter is upper-cased into "X:\\", so 'c' gives C:\\. No check is made that the drive
    // exists.
    root[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)));
    return fs::path(root);
}

fs::path program_file()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // When the path does not fit, GetModuleFileNameW truncates it and returns the buffer size.
        // A result equal to the size means another try with twice the room: MAX_PATH, then 520,
        // 1040 and so on.
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            return fs::path(std::wstring(buffer.data(), n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool can_write(const fs::path& path)
{
    // Asked of the system by opening for writing: attributes say nothing of the folder's
    // access rights (Program Files is not read-only, yet a user cannot write there).
    std::error_code ec;
    if (fs::exists(path, ec)) {
        const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.valid();
    }
    // The probe name carries the process id, so two processes checking the same folder do not
    // collide.
    const fs::path probe =
        path.parent_path() / (L".quorvix-write-check-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
    // CREATE_NEW refuses a leftover file, and FILE_FLAG_DELETE_ON_CLOSE removes the probe when
    // Handle closes it at the end of the call.
    const Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.valid();
}

int process_id()
{
    return static_cast<int>(GetCurrentProcessId());
}

bool process_has_ended(std::int64_t pid)
{
    // Ids of zero or below, or too large for a DWORD, can name no process, so they count as ended.
    if (pid <= 0 || pid > 0xFFFFFFFFLL) {
        return true;
    }
    const Handle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!process.valid()) {
        // Denied means it runs under another user; any other failure means it is gone.
        return GetLastError() != ERROR_ACCESS_DENIED;
    }
    // A process object is signalled once the process ends; the zero timeout only polls.
    return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

int write_new_file(const fs::path& file, std::string_view bytes, std::optional<fs::perms> /*mode*/,
                   bool to_disk)
{
    // CREATE_NEW refuses an existing name (EEXIST through errno_of), and share mode 0 keeps others
    // out while the file is written. The mode has no counterpart here.
    Handle handle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
        return errno_of(GetLastError());
    }
    int error = 0;
    while (!bytes.empty() && error == 0) {
        // WriteFile takes a DWORD count, so large texts go in pieces of at most 1 GiB; a short
        // write leaves the rest for the next turn.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) {
            error = errno_of(GetLastError());
        }
        bytes.remove_prefix(written);
    }
    if (error == 0 && to_disk && !FlushFileBuffers(handle.get())) {
        error = errno_of(GetLastError());
    }
    if (error != 0) {
        handle.close(); // an open file cannot be deleted
        DeleteFileW(file.c_str());
    }
    return error;
}

FileAppend append_file(const fs::path& file, std::uintmax_t keep, std::string_view bytes)
{
    FileAppend result;
    // OPEN_ALWAYS creates a missing file. FILE_SHARE_READ lets readers in but no other writer
    // during the append.
    Handle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!handle.valid() || !GetFileSizeEx(handle.get(), &size)) {
        result.error = errno_of(GetLastError());
        return result;
    }
    LARGE_INTEGER end = {};
    // The kept length is the smaller of the size and keep; SetEndOfFile cuts the file there, and
    // the writes continue from that pointer.
    end.QuadPart = std::min<LONGLONG>(size.QuadPart, static_cast<LONGLONG>(keep));
    if (!SetFilePointerEx(handle.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle.get())) {
        result.error = errno_of(GetLastError());
        return result;
    }
    result.size = static_cast<std::uintmax_t>(end.QuadPart) + bytes.size();
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) {
            result.error = errno_of(GetLastError());
            return result;
        }
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(handle.get())) {
        result.error = errno_of(GetLastError());
    }
    return result;
}

int replace_file(const fs::path& from, const fs::path& to)
{
    // MOVEFILE_REPLACE_EXISTING lets the rename take the place of a file already at `to`.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : errno_of(GetLastError());
}

void sync_folder(const fs::path& /*folder*/)
{
    // MOVEFILE_WRITE_THROUGH already waited for the rename to reach the disk.
}

int quota_error()
{
    // Quota failures have no errno of their own here, so ENOSPC is the answer.
    return ENOSPC;
}

FileRead read_whole_file(const fs::path& file)
{
    FileRead content;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        content.error = errno_of(GetLastError());
        return content;
    }
    // Windows has no permission bits here. The read-only attribute becomes read for everyone;
    // anything else becomes full access.
    content.mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0
                       ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                       : fs::perms::all;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        content.folder = true;
        content.error = EISDIR;
        return content;
    }
    // FILE_SHARE_WRITE lets the file be read while another process has it open for writing.
    const Handle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
        content.error = errno_of(GetLastError());
        return content;
    }
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        // At end of file ReadFile succeeds with zero bytes, which ends the loop. An error drops
        // what was read.
        if (!ReadFile(handle.get(), buffer, sizeof buffer, &n, nullptr)) {
            content.error = errno_of(GetLastError());
            content.bytes.clear();
            break;
        }
        if (n == 0) {
            break;
        }
        content.bytes.append(buffer, n);
    }
    return content;
}

bool name_matches(std::string_view name_utf8, std::string_view pattern_utf8)
{
    // PathMatchSpecW compares without regard to case.
    return PathMatchSpecW(wide(name_utf8).c_str(), wide(pattern_utf8).c_str()) != FALSE;
}

bool recycle(const fs::path& file)
{
    // The shell wants a list of names, each ended by a zero, the list by one more.
    std::error_code ec;
    std::wstring from = fs::absolute(file, ec).native();
    // std::wstring already ends in one zero, and pushing another supplies the list's final zero.
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // On a drive without a bin the shell would delete outright; the nuke warning makes
    // it ask the user first instead.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    const int result = SHFileOperationW(&operation);
    // Success needs the shell's zero, no aborted step and the name gone. symlink_status tests a
    // link itself, not its target.
    return result == 0 && !operation.fAnyOperationsAborted && !fs::exists(fs::symlink_status(file, ec));
}

std::tm local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

std::int64_t tick_count_ms()
{
    // GetTickCount64 counts milliseconds since the system started and does not wrap as the 32-bit
    // count does.
    return static_cast<std::int64_t>(GetTickCount64());
}

FileLockResult lock_file(const fs::path& file)
{
    // Only read access is asked for, with every share mode, so the open never collides with other
    // opens; exclusion comes from LockFileEx alone.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return {errno_of(GetLastError()), -1};
    }
    OVERLAPPED whole{};
    // MAXDWORD for both the low and high length locks the largest range, covering the whole file
    // whatever its length; the zeroed OVERLAPPED starts it at offset 0.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        // A lock held by another shows as ERROR_LOCK_VIOLATION, reported as EWOULDBLOCK like
        // flock's refusal on Linux.
        return {code == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : errno_of(code), -1};
    }
    // The HANDLE travels as an integer; unlock_file casts it back, and closing it releases the
    // lock.
    return {0, reinterpret_cast<std::intptr_t>(h)};
}

void unlock_file(std::intptr_t handle)
{
    if (handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle)); // drops the lock
    }
}

} // namespace qv::platform
