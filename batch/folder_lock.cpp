/*
 * Takes a batch output folder by locking a file in it through the platform layer, sorting the
 * result into taken, held by another batch, or unlockable with an errno, and unlocks when the
 * object is released, assigned over or destroyed.
 */
#include "batch/folder_lock.h"

#include "common/platform.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace qv::batch {

namespace fs = std::filesystem;

FolderLock FolderLock::take(const fs::path& folder)
{
    FolderLock lock;
    std::error_code ec;
    // A failure here is not reported by itself: a folder that could not be made shows up as the
    // lock file's error.
    fs::create_directories(folder, ec);
    const platform::FileLockResult result =
        platform::lock_file(folder / platform::from_utf8(kFolderLockName));
    if (result.error == 0) {
        lock.outcome_ = Outcome::Taken;
        lock.handle_ = result.handle;
    } else if (result.error == EWOULDBLOCK) {
        lock.outcome_ = Outcome::Held;
    } else {
        lock.error_ = result.error;
    }
    return lock;
}

// The source is left with handle -1, so only one object ever unlocks the file.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : outcome_(other.outcome_), error_(other.error_), handle_(std::exchange(other.handle_, -1))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        outcome_ = other.outcome_;
        error_ = other.error_;
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::release()
{
    if (handle_ != -1) {
        platform::unlock_file(std::exchange(handle_, -1));
    }
}

std::string folder_held_message(const fs::path& folder)
{
    return "输出文件夹【" + platform::to_utf8(folder) +
           "】正由另一个批量采集使用（本程序的另一个窗口或另一位用户），请等它结束或换一个文件夹";
}

} // namespace qv::batch
