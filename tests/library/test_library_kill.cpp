// A SIGKILL at any moment of a recording loses no committed observation and leaves a
// file that passes the integrity check: a child records as fast as it can, printing the
// number of each observation after its commit returned, and is killed after a random
// time, a few hundred times over the same library.

#include "library/library.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace qv::library {
namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 200;

// Runs the child until a random moment, kills it and answers the numbers it printed. The
// moment is counted from its start (so that some kills hit the opening) or, with
// `after_ready`, from when the library was open.
std::vector<long> run_and_kill(const fs::path& folder, long first, std::chrono::microseconds after,
                               bool after_ready)
{
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = QUORVIX_RECORD_CHILD;
    const std::string where = folder.string();
    const std::string start = std::to_string(first);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(where.c_str()),
                               const_cast<char*>(start.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    EXPECT_EQ(spawned, 0);
    std::string text;
    char buffer[4096];
    if (after_ready) {
        while (text.find('\n') == std::string::npos) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    std::this_thread::sleep_for(after);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Everything it printed before the kill is in the pipe.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    std::vector<long> printed;
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string line = text.substr(pos, end - pos);
        if (line != "ready") {
            printed.push_back(std::stol(line));
        }
    }
    return printed;
}

TEST(LibraryKill, EveryCommittedObservationSurvivesASigkill)
{
    const fs::path folder = fs::temp_directory_path() / ("quorvix-library-kill-" + std::to_string(getpid()));
    fs::remove_all(folder);
    std::mt19937 random(12345);
    // Every fifth kill is timed from the start (it may hit the opening), the others from
    // the end of the opening into the recording.
    std::uniform_int_distribution<int> delay_us(0, 60'000);
    long next = 0;
    int killed_while_recording = 0;
    for (int run = 0; run < kRuns; ++run) {
        const std::vector<long> printed =
            run_and_kill(folder, next, std::chrono::microseconds(delay_us(random)), run % 5 != 0);
        if (!printed.empty()) {
            ++killed_while_recording;
            next = printed.back() + 1;
        }
        // The next run (and this check) opens what the kill left.
        Library::Options strict;
        strict.check = SqliteDb::Check::full;
        OpenReport report;
        auto library = Library::open(folder, &report, strict);
        ASSERT_TRUE(library) << library.error().message();
        ASSERT_FALSE(report.damaged) << "run " << run << ": " << report.detail;
        auto stored = library->db().prepare("SELECT time FROM observations");
        ASSERT_TRUE(stored);
        std::set<long> times;
        for (;;) {
            auto row = stored->step();
            ASSERT_TRUE(row);
            if (!*row) {
                break;
            }
            times.insert(static_cast<long>(stored->int64(0)));
        }
        for (const long n : printed) {
            ASSERT_TRUE(times.count(n) > 0) << "run " << run << ": observation " << n << " was lost";
        }
        // A commit the child could not report before the kill may be there too: the next
        // run starts after it.
        if (!times.empty()) {
            next = std::max(next, *times.rbegin() + 1);
        }
    }
    // The kills must have cut into the recording, not only into the start.
    EXPECT_GT(killed_while_recording, kRuns / 4);
    fs::remove_all(folder);
}

} // namespace
} // namespace qv::library
