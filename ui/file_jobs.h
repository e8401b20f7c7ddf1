#pragma once
// The window's file work (reading a picture the user picked, decoding it, writing the
// working files and config.ini) runs on one worker thread of its own, one job at a time
// in the order asked, so that the window never waits on the disk or a decoder. Each
// result is applied on the window thread by the object that asked, if it is still there.

#include "common/transfer_runner.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace qv::ui {

class FileJobs final : public QObject
{
    Q_OBJECT
public:
    explicit FileJobs(QObject* parent = nullptr);
    // Every job asked for runs to its end first; no result is applied afterwards.
    ~FileJobs() override;
    FileJobs(const FileJobs&) = delete;
    FileJobs& operator=(const FileJobs&) = delete;

    // `work()` runs on the worker; `apply(result)` then runs on the window thread,
    // unless `receiver` has gone meanwhile. Capture values, not the window's objects.
    template <typename Work, typename Apply> void run(QObject* receiver, Work work, Apply apply);

    // Waits until every job asked for so far has run (their results are applied later,
    // by the event loop): for the end of the program, whose last writes must be done.
    void waitUntilDone();

    // The thread the last job ran on (tests check that it is not the window thread).
    std::thread::id lastJobThread() const { return lastThread_.load(); }

private:
    std::atomic<std::thread::id> lastThread_{};
    // Last: goes first, so no job outlives what it touches.
    std::unique_ptr<TransferRunner> runner_;
};

template <typename Work, typename Apply> void FileJobs::run(QObject* receiver, Work work, Apply apply)
{
    using Result = std::invoke_result_t<Work&>;
    runner_->submit(
        [this, work = std::move(work)](const StopToken&) mutable {
            lastThread_.store(std::this_thread::get_id());
            return work();
        },
        [receiver = QPointer<QObject>(receiver), apply = std::move(apply)](Result&& result) mutable {
            if (receiver) {
                apply(std::move(result));
            }
        });
}

// The file worker of the window, made the first time it is asked for; the window owns it.
FileJobs& file_jobs(QObject& window);

} // namespace qv::ui
