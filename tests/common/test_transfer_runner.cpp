// Transfers on the runner's worker: one at a time, delivered in order on the owner's
// thread, ended promptly when cancelled, silent once cancelled or destroyed, and never
// holding up the thread that waits for them.

#include "common/transfer_runner.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::http_reply;
using test::Reply;
using test::ScopedTimeouts;
using test::ScriptedServer;

// Stands in for the window's event loop: the runner posts into it from its worker,
// and the test thread runs what was posted.
class PostedQueue final
{
public:
    TransferRunner::Post post()
    {
        return [this](std::function<void()> delivery) {
            {
                std::lock_guard lock(mutex_);
                queue_.push_back(std::move(delivery));
            }
            posted_.notify_all();
        };
    }

    // Runs what has been posted, waiting up to `wait` for the first item.
    void run_posted(std::chrono::milliseconds wait = 0ms)
    {
        std::deque<std::function<void()>> taken;
        {
            std::unique_lock lock(mutex_);
            posted_.wait_for(lock, wait, [this] { return !queue_.empty(); });
            taken.swap(queue_);
        }
        for (auto& delivery : taken) {
            delivery();
        }
    }

    // Runs what is posted until `done` holds or the time is up.
    template <typename Done> bool run_until(Done done, std::chrono::seconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            run_posted(20ms);
        }
        return done();
    }

    std::size_t waiting() const
    {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

bool wait_for_requests(const ScriptedServer& server, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.requests().size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    return server.requests().size() >= count;
}

// A server that holds every connection without answering.
Reply hold(const std::string&, int)
{
    return Reply{"", true};
}

TEST(TransferRunner, JobsRunOneAtATimeAndDeliverInOrderOnTheOwnersThread)
{
    PostedQueue posted;
    TransferRunner runner(posted.post());
    const auto owner = std::this_thread::get_id();
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    std::atomic<bool> work_on_owner{false};
    std::vector<int> delivered;
    bool delivered_elsewhere = false;

    constexpr int kJobs = 8;
    for (int i = 0; i < kJobs; ++i) {
        runner.submit(
            [&, i](const StopToken&) {
                const int now = ++running;
                most_at_once = std::max(most_at_once.load(), now);
                work_on_owner = work_on_owner || std::this_thread::get_id() == owner;
                // Earlier jobs take longer: run side by side, they would finish out of order.
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * (kJobs - i)));
                --running;
                return i;
            },
            [&](int i) {
                delivered_elsewhere = delivered_elsewhere || std::this_thread::get_id() != owner;
                delivered.push_back(i);
            });
    }

    ASSERT_TRUE(posted.run_until([&] { return delivered.size() == kJobs; }));
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(most_at_once, 1);
    EXPECT_FALSE(work_on_owner);
    EXPECT_FALSE(delivered_elsewhere);
}

TEST(TransferRunner, PageAndPicturesReachTheSiteAndComeBackInSubmissionOrder)
{
    ScriptedServer server([](const std::string& request, int) {
        if (request.starts_with("GET /item.htm")) {
            return Reply{http_reply("200 OK", {"Content-Type: text/html"}, "<title>item</title>")};
        }
        if (request.starts_with("GET /img/a.jpg")) {
            return Reply{http_reply("200 OK", {"Content-Type: image/jpeg"}, "JPEG-A")};
        }
        return Reply{http_reply("404 Not Found", {}, "gone")};
    });
    PostedQueue posted;
    TransferRunner runner(posted.post());
    std::vector<std::string> arrived;

    fetch_page_later(runner, server.base() + "/item.htm?id=7", [&](const PageOutcome& page) {
        EXPECT_TRUE(page.ok()) << page.detail;
        arrived.push_back("page " + page.text);
    });
    read_picture_later(runner, server.base() + "/img/a.jpg", [&](const PictureOutcome& picture) {
        EXPECT_TRUE(picture.ok()) << picture.detail;
        arrived.push_back("picture " + std::string(picture.bytes.begin(), picture.bytes.end()));
    });
    read_picture_later(runner, server.base() + "/img/missing.jpg", [&](const PictureOutcome& picture) {
        EXPECT_EQ(picture.error, FetchError::HttpStatus);
        arrived.push_back("missing " + std::to_string(picture.http_status));
    });

    ASSERT_TRUE(posted.run_until([&] { return arrived.size() == 3; }));
    EXPECT_EQ(arrived,
              (std::vector<std::string>{"page <title>item</title>", "picture JPEG-A", "missing 404"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].starts_with("GET /item.htm?id=7 HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[1].starts_with("GET /img/a.jpg HTTP/1.0\r\n"));
    EXPECT_TRUE(requests[2].starts_with("GET /img/missing.jpg HTTP/1.0\r\n"));
}

TEST(TransferRunner, CancelEndsAHangingTransferAndNothingCancelledDelivers)
{
    const ScopedTimeouts long_waits(60s, 60s); // only the cancellation can end the hold
    ScriptedServer server(&hold);
    PostedQueue posted;
    TransferRunner runner(posted.post());
    int cancelled_delivered = 0;
    std::atomic<bool> waiting_job_ran{false};

    fetch_page_later(runner, server.base() + "/item.htm?id=7",
                     [&](const PageOutcome&) { ++cancelled_delivered; });
    runner.submit(
        [&](const StopToken&) {
            waiting_job_ran = true;
            return 0;
        },
        [&](int) { ++cancelled_delivered; });
    ASSERT_TRUE(wait_for_requests(server, 1));

    const auto cancelled_at = std::chrono::steady_clock::now();
    runner.cancel_all();
    bool next_delivered = false;
    runner.submit([](const StopToken&) { return 1; }, [&](int) { next_delivered = true; });
    // A generous bound: the transfer looks at its stop flag about once a second.
    ASSERT_TRUE(posted.run_until([&] { return next_delivered; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 5s);

    posted.run_posted();
    EXPECT_EQ(cancelled_delivered, 0);
    EXPECT_FALSE(waiting_job_ran);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(TransferRunner, DestroyedMidTransferReturnsPromptlyAndDeliversNothingAfterwards)
{
    const ScopedTimeouts long_waits(60s, 60s);
    ScriptedServer server(&hold);
    PostedQueue posted;
    auto runner = std::make_unique<TransferRunner>(posted.post());
    int delivered = 0;

    // The first result is posted but not yet taken when the runner goes.
    runner->submit([](const StopToken&) { return 1; }, [&](int) { ++delivered; });
    fetch_page_later(*runner, server.base() + "/item.htm?id=7", [&](const PageOutcome&) { ++delivered; });
    read_picture_later(*runner, server.base() + "/img/a.jpg", [&](const PictureOutcome&) { ++delivered; });
    ASSERT_TRUE(wait_for_requests(server, 1));
    ASSERT_EQ(posted.waiting(), 1u);

    const auto destroyed_at = std::chrono::steady_clock::now();
    runner.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - destroyed_at, 5s);

    posted.run_posted();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(server.requests().size(), 1u); // the waiting picture read never went out
}

TEST(TransferRunner, OwnerKeepsTickingWhileAJobWaitsOnAHostThatNeverAnswers)
{
    const ScopedTimeouts waits(5s, 1500ms);
    ScriptedServer server(&hold);
    PostedQueue posted;
    TransferRunner runner(posted.post());
    std::optional<PageOutcome> result;

    fetch_page_later(runner, server.base() + "/item.htm?id=7",
                     [&](const PageOutcome& page) { result = page; });

    // The owner's loop: it goes round while the host holds the request.
    int ticks_while_held = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!result && std::chrono::steady_clock::now() < deadline) {
        if (server.requests().size() == 1) {
            ++ticks_while_held;
        }
        posted.run_posted();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error, FetchError::TimedOut) << result->detail;
    // About 300 rounds in the 1.5 s the host holds the request; a blocked owner has none.
    EXPECT_GT(ticks_while_held, 20);
}

TEST(TransferRunner, SettingsAreThoseInForceWhenTheJobWasSubmitted)
{
    ScriptedServer server(&hold);
    PostedQueue posted;
    TransferRunner runner(posted.post());
    std::promise<void> release;
    std::optional<PageOutcome> result;

    // The worker is busy until the settings have gone back to their 30 s defaults.
    runner.submit(
        [gate = release.get_future().share()](const StopToken&) {
            gate.wait();
            return 0;
        },
        [](int) {});
    {
        const ScopedTimeouts short_stall(5s, 300ms);
        fetch_page_later(runner, server.base() + "/item.htm?id=7",
                         [&](const PageOutcome& page) { result = page; });
    }
    release.set_value();

    ASSERT_TRUE(posted.run_until([&] { return result.has_value(); }, 10s));
    EXPECT_EQ(result->error, FetchError::TimedOut) << result->detail;
}

TEST(TransferRunner, CookieStoreIsSharedWithTheOwnersThread)
{
    // The path keeps these cookies away from every other test of this program.
    ScriptedServer server([](const std::string& request, int) {
        if (request.starts_with("GET /runner-store/set ")) {
            return Reply{http_reply("200 OK", {"Set-Cookie: rs=w1; Path=/runner-store"}, "set")};
        }
        return Reply{http_reply("200 OK", {}, "plain")};
    });
    PostedQueue posted;
    TransferRunner runner(posted.post());
    int done = 0;

    fetch_page_later(runner, server.base() + "/runner-store/set", [&](const PageOutcome&) { ++done; });
    ASSERT_TRUE(posted.run_until([&] { return done == 1; }));
    fetch_page(server.base() + "/runner-store/here");
    read_picture_later(runner, server.base() + "/runner-store/p.jpg", [&](const PictureOutcome&) { ++done; });
    ASSERT_TRUE(posted.run_until([&] { return done == 2; }));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].find("\r\nCookie: rs=w1\r\n"), std::string::npos);
    EXPECT_NE(requests[2].find("\r\nCookie: rs=w1\r\n"), std::string::npos);
}

} // namespace
} // namespace qv
