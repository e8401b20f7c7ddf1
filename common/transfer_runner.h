#pragma once
// Runs the program's transfers (the page fetch, picture reads) on a worker thread of
// their own, so that the window thread never waits on the network. One job at a time,
// in the order submitted: the site never sees two requests of the program at once.
// Each result goes back through a "post" callable that the owner supplies; the windows
// pass one that queues onto their event loop, so results are applied there, in the
// order the jobs were submitted.
//
// Deliveries, cancel_all() and the destructor belong to one thread, the owner's (the
// window thread): that is what makes "no delivery after cancel" hold without locks.

#include "common/http.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace qv {

// Tells a running job that its runner wants it to end: it was cancelled, or the
// runner is going away. Callable, so it can be handed on as a fetch's StopRequested.
class StopToken final
{
public:
    bool requested() const { return generation_->load() != mine_; }
    bool operator()() const { return requested(); }

private:
    friend class TransferRunner;
    StopToken(const std::atomic<std::uint64_t>* generation, std::uint64_t mine)
        : generation_(generation), mine_(mine)
    {
    }

    const std::atomic<std::uint64_t>* generation_;
    std::uint64_t mine_;
};

class TransferRunner final
{
public:
    // Called on the worker, once per finished job, with the delivery to run on the
    // owner's thread. It must be safe to call from another thread and must not wait for
    // the owner's thread (the destructor may be waiting for the worker).
    using Post = std::function<void(std::function<void()> delivery)>;
    // Runs on the worker and answers its delivery; an empty delivery delivers nothing.
    using Job = std::function<std::function<void()>(const StopToken& stop)>;

    explicit TransferRunner(Post post);
    // Cancels the job in flight (a transfer ends within about a second), drops the
    // waiting ones and joins the worker. No delivery runs afterwards, not even one
    // that was already posted.
    ~TransferRunner();
    TransferRunner(const TransferRunner&) = delete;
    TransferRunner& operator=(const TransferRunner&) = delete;

    void submit(Job job);

    // `work(stop)` runs on the worker; `deliver(result)` then runs on the owner's
    // thread. Both are copied, and `work` is destroyed on the worker: capture values,
    // not references to the owner's objects.
    template <typename Work, typename Deliver> void submit(Work work, Deliver deliver);

    // Ends the job in flight and drops the waiting ones; none of them delivers, not
    // even one whose delivery is already posted. Jobs submitted later run as usual.
    void cancel_all();

private:
    struct Queued
    {
        std::uint64_t generation;
        Job job;
    };

    void run();
    // Bumps the generation (stopping the job in flight) and takes the waiting jobs out,
    // for the caller to drop outside the lock.
    std::deque<Queued> cancel_locked();

    // Shared with posted deliveries, which may outlive the runner.
    struct Shared
    {
        std::atomic<std::uint64_t> generation{0};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    Post post_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

template <typename Work, typename Deliver> void TransferRunner::submit(Work work, Deliver deliver)
{
    using Result = std::invoke_result_t<Work&, const StopToken&>;
    submit(Job([work = std::move(work),
                deliver = std::move(deliver)](const StopToken& stop) mutable -> std::function<void()> {
        auto result = std::make_shared<Result>(work(stop));
        return [deliver = std::move(deliver), result]() mutable { deliver(std::move(*result)); };
    }));
}

// The collection's transfers as jobs. The settings (timeouts, extra authority) are
// taken now, on the calling thread; the address must be built there too (the site's
// hosts are the window thread's). The outcome reaches `done` through the runner.
void fetch_page_later(TransferRunner& runner, std::string address, std::function<void(PageOutcome)> done);
void read_picture_later(TransferRunner& runner, std::string address,
                        std::function<void(PictureOutcome)> done);

} // namespace qv
