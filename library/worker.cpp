/*
 * Runs a single thread that opens the library, reports the opening, makes the daily backup, and
 * then runs the posted jobs one at a time in posting order. Each job gets the library, or nullptr
 * when opening failed. The destructor sets ending_ and joins, and the loop leaves only once the
 * queue is empty, so queued jobs still run. The process-wide observation sink is kept here behind
 * its own mutex.
 */
#include "library/worker.h"

#include <chrono>
#include <utility>

namespace qv::library {

LibraryWorker::LibraryWorker(std::filesystem::path folder,
                             std::function<void(const DbResult<>&, const OpenReport&)> opened,
                             Library::Options options)
    : thread_([this, folder = std::move(folder), opened = std::move(opened), options] {
          run(folder, opened, options);
      })
{
}

LibraryWorker::~LibraryWorker()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so the waiting predicate cannot miss it between its check and its
        // sleep.
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LibraryWorker::post(Job job)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void LibraryWorker::run(const std::filesystem::path& folder,
                        const std::function<void(const DbResult<>&, const OpenReport&)>& opened,
                        const Library::Options& options)
{
    OpenReport report;
    auto library = Library::open(folder, &report, options);
    if (opened) {
        opened(library ? DbResult<>() : DbResult<>(unexpected(library.error())), report);
    }
    if (library) {
        // The daily copy; a failure here costs nothing but the copy.
        (void)library->backup_if_due();
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            // Reached empty only when ending_ is set; while jobs remain they run even after
            // ending_.
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run outside the lock, so post() from other threads never waits for a job.
        job(library ? &*library : nullptr);
    }
}

namespace {

std::mutex sink_mutex;
ObservationSink& sink()
{
    static ObservationSink installed;
    return installed;
}

} // namespace

void set_observation_sink(ObservationSink s)
{
    const std::lock_guard lock(sink_mutex);
    sink() = std::move(s);
}

void record_observation(Observation observation)
{
    ObservationSink copy;
    {
        const std::lock_guard lock(sink_mutex);
        // Copied under the lock and called outside it, so a sink may take long or install another
        // sink without deadlocking.
        copy = sink();
    }
    if (copy) {
        copy(std::move(observation));
    }
}

std::int64_t now_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace qv::library
