// One batch per output folder: the lock file's hold, across processes and users, and
// what happens to it when its holder is killed.

#include "batch/folder_lock.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::batch {
namespace {

namespace fs = std::filesystem;

// A process of its own that takes the folder (as `uid` when given) and reports through
// a pipe whether it did, then holds it until it is killed.
class OtherProcess final
{
public:
    explicit OtherProcess(const fs::path& folder, uid_t uid = static_cast<uid_t>(-1))
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            if (uid != static_cast<uid_t>(-1) && ::setuid(uid) != 0) {
                ::_exit(3);
            }
            const FolderLock lock = FolderLock::take(folder);
            const char outcome = static_cast<char>('0' + static_cast<int>(lock.outcome()));
            (void)::write(fds[1], &outcome, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(fds[1]);
        char outcome = 0;
        if (pid_ > 0 && ::read(fds[0], &outcome, 1) == 1) {
            outcome_ = static_cast<FolderLock::Outcome>(outcome - '0');
            reported_ = true;
        }
        ::close(fds[0]);
    }
    ~OtherProcess() { kill(); }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    bool reported() const { return reported_; }
    FolderLock::Outcome outcome() const { return outcome_; }
    // Killed outright, as a crash or the system would; returns once it is gone.
    void kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool reported_ = false;
    FolderLock::Outcome outcome_ = FolderLock::Outcome::Unlockable;
};

TEST(FolderLock, SecondTakeOfAFolderIsRefusedUntilTheFirstGivesItUp)
{
    test::TempDataDir data;
    const fs::path out = data.path() / "out";
    FolderLock first = FolderLock::take(out);
    ASSERT_EQ(first.outcome(), FolderLock::Outcome::Taken);
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_EQ(FolderLock::take(out).outcome(), FolderLock::Outcome::Held);
    // The same folder by another name is the same folder.
    EXPECT_EQ(FolderLock::take(out / "." / ".." / "out").outcome(), FolderLock::Outcome::Held);
    first.release();
    EXPECT_EQ(FolderLock::take(out).outcome(), FolderLock::Outcome::Taken);
}

TEST(FolderLock, DifferentFoldersAreTakenSideBySide)
{
    test::TempDataDir data;
    const FolderLock a = FolderLock::take(data.path() / "a");
    const FolderLock b = FolderLock::take(data.path() / "b");
    EXPECT_TRUE(a.taken());
    EXPECT_TRUE(b.taken());
}

TEST(FolderLock, MovedLockKeepsTheFolder)
{
    test::TempDataDir data;
    FolderLock lock = FolderLock::take(data.path() / "out");
    FolderLock moved = std::move(lock);
    EXPECT_EQ(FolderLock::take(data.path() / "out").outcome(), FolderLock::Outcome::Held);
    moved = FolderLock::take(data.path() / "other");
    EXPECT_EQ(FolderLock::take(data.path() / "out").outcome(), FolderLock::Outcome::Taken);
}

TEST(FolderLock, AnotherProcessHoldsTheFolderUntilItIsKilled)
{
    test::TempDataDir data;
    const fs::path out = data.path() / "out";
    OtherProcess other(out);
    ASSERT_TRUE(other.reported());
    ASSERT_EQ(other.outcome(), FolderLock::Outcome::Taken);
    EXPECT_EQ(FolderLock::take(out).outcome(), FolderLock::Outcome::Held);
    other.kill();
    // The lock file stays behind; the lock went with the process.
    EXPECT_TRUE(fs::exists(out / fs::path(std::u8string(reinterpret_cast<const char8_t*>(kFolderLockName)))));
    EXPECT_EQ(FolderLock::take(out).outcome(), FolderLock::Outcome::Taken);
}

// Another user can only read the lock file this user made; the lock binds both ways.
TEST(FolderLock, AnotherUserIsRefusedAndRefuses)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    test::TempDataDir data;
    const fs::path out = data.path() / "out";
    fs::permissions(data.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    constexpr uid_t kNobody = 65534;
    {
        const FolderLock mine = FolderLock::take(out);
        ASSERT_TRUE(mine.taken());
        OtherProcess other(out, kNobody);
        ASSERT_TRUE(other.reported());
        EXPECT_EQ(other.outcome(), FolderLock::Outcome::Held);
    }
    OtherProcess other(out, kNobody);
    ASSERT_TRUE(other.reported());
    EXPECT_EQ(other.outcome(), FolderLock::Outcome::Taken);
    EXPECT_EQ(FolderLock::take(out).outcome(), FolderLock::Outcome::Held);
}

TEST(FolderLock, AFileWhereTheFolderShouldBeIsNothingToHold)
{
    test::TempDataDir data;
    const fs::path out = data.path() / "out";
    std::ofstream(out) << "a file";
    const FolderLock lock = FolderLock::take(out);
    EXPECT_EQ(lock.outcome(), FolderLock::Outcome::Unlockable);
    EXPECT_NE(lock.error(), 0);
}

TEST(FolderLock, MessageNamesTheFolder)
{
    const std::string message = folder_held_message(fs::path("/home/u/批量输出"));
    EXPECT_NE(message.find("【/home/u/批量输出】"), std::string::npos) << message;
}

} // namespace
} // namespace qv::batch
