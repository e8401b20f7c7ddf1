/*
 * Runs transfer jobs one at a time on a single worker thread and hands each result back through
 * the post callback. Each queued job carries the generation it was submitted in; cancel_all and
 * the destructor raise the shared generation and empty the queue. A delivery posted by the worker
 * runs only if the generation has not moved since the job was queued. A job returns a delivery
 * closure rather than calling back itself, so results reach the caller only through post.
 */
#include "common/transfer_runner.h"

namespace qv {

TransferRunner::TransferRunner(Post post) : post_(std::move(post))
{
    // The thread starts in the body, after every member the worker reads has been built.
    worker_ = std::thread([this] { run(); });
}

TransferRunner::~TransferRunner()
{
    std::deque<Queued> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped = cancel_locked();
    }
    wake_.notify_all();
    worker_.join();
}

void TransferRunner::submit(Job job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Queued{shared_->generation.load(), std::move(job)});
    }
    wake_.notify_one();
}

void TransferRunner::cancel_all()
{
    // Declared before the lock, so the dropped jobs are destroyed after the mutex is released.
    std::deque<Queued> dropped;
    std::lock_guard lock(mutex_);
    dropped = cancel_locked();
}

std::deque<TransferRunner::Queued> TransferRunner::cancel_locked()
{
    ++shared_->generation;
    return std::exchange(queue_, {});
}

void TransferRunner::run()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();

        const StopToken stop(&shared_->generation, next.generation);
        if (stop.requested()) {
            continue;
        }
        std::function<void()> delivery = next.job(stop);
        next.job = nullptr; // what the job holds goes now, on this thread, as documented
        if (!delivery || stop.requested()) {
            continue;
        }
        post_([shared = shared_, generation = next.generation, delivery = std::move(delivery)] {
            // Checked again where the delivery runs, because a cancel can come after the worker
            // has posted it.
            if (shared->generation.load() == generation) {
                delivery();
            }
        });
    }
}

void fetch_page_later(TransferRunner& runner, std::string address, std::function<void(PageOutcome)> done)
{
    runner.submit(
        [address = std::move(address), settings = current_transfer_settings()](const StopToken& stop) {
            return fetch_page_outcome(address, FetchControl{settings, stop});
        },
        std::move(done));
}

void read_picture_later(TransferRunner& runner, std::string address, std::function<void(PictureOutcome)> done)
{
    runner.submit(
        [address = std::move(address), settings = current_transfer_settings()](const StopToken& stop) {
            return read_picture_outcome(address, FetchControl{settings, stop});
        },
        std::move(done));
}

} // namespace qv
