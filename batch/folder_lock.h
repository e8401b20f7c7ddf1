#pragma once
// A batch output folder is worked on by one batch at a time, whichever copy of the
// program or whichever user runs it: a running batch holds a lock on a file in the
// folder. The system drops the lock with the process, so a batch that was killed
// never keeps its folder from the next one.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::batch {

// The lock file's name inside the output folder (UTF-8). It stays there between batches;
// only the lock on it counts.
inline constexpr const char* kFolderLockName = "批量采集.lock";

class FolderLock final
{
public:
    enum class Outcome {
        Taken,      // this batch has the folder
        Held,       // another batch has it
        Unlockable, // the lock file cannot be made (no folder, no rights): nothing to hold
    };

    // Takes `folder` (made when missing) for a batch.
    static FolderLock take(const std::filesystem::path& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    Outcome outcome() const { return outcome_; }
    bool taken() const { return outcome_ == Outcome::Taken; }
    // errno of a lock file that could not be made.
    int error() const { return error_; }
    // Gives the folder up (the destructor does too).
    void release();

private:
    FolderLock() = default;

    Outcome outcome_ = Outcome::Unlockable;
    int error_ = 0;
    std::intptr_t handle_ = -1;
};

// What the user is told when the folder is held (UTF-8), naming the folder.
std::string folder_held_message(const std::filesystem::path& folder);

} // namespace qv::batch
