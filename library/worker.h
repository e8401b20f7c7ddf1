#pragma once
// The library's own thread: it opens the database and runs every read and write of the
// library in the order they were posted, so no caller (the window thread above all)
// waits for the disk. Qt-free: the window half posts jobs and hands their results back to
// its own thread.

#include "library/library.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::library {

class LibraryWorker final
{
public:
    // The library, or nullptr when it could not be opened (then `open_error` says why).
    using Job = std::function<void(Library*)>;

    // Starts the thread, which opens the library in `folder` first; `opened` runs there
    // with what the opening found.
    LibraryWorker(std::filesystem::path folder,
                  std::function<void(const DbResult<>&, const OpenReport&)> opened,
                  LibraryOptions options = {});
    // Runs the jobs already posted (an observation is never dropped), then ends.
    ~LibraryWorker();
    LibraryWorker(const LibraryWorker&) = delete;
    LibraryWorker& operator=(const LibraryWorker&) = delete;

    void post(Job job);

private:
    void run(const std::filesystem::path& folder,
             const std::function<void(const DbResult<>&, const OpenReport&)>& opened,
             const Library::Options& options);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool ending_ = false;
    std::thread thread_; // last: started once the rest is ready
};

// Where recordings go: the program installs its library's recorder at start; tests put a
// function of their own. Nothing is recorded while none is installed.
using ObservationSink = std::function<void(Observation)>;
void set_observation_sink(ObservationSink sink);
// Hands the observation to the sink (which queues it for the library's thread).
void record_observation(Observation observation);

// Seconds since 1970 now.
std::int64_t now_seconds();

} // namespace qv::library
