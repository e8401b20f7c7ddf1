// Fetches against servers that fail on purpose: each failure is named for what it is,
// the user's message says what to check, and a cancelled transfer ends at once.

#include "common/gbk.h"
#include "common/http.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::http_reply;
using test::Reply;
using test::ScopedEnv;
using test::ScopedTimeouts;
using test::ScriptedServer;
using test::TlsFront;

// A loopback port that was free a moment ago and has no listener.
int closed_port()
{
    // Binding to port 0 lets the kernel choose a free loopback port; the socket is closed without
    // ever listening, so a connect there is refused. Port 0 comes back if bind or getsockname
    // fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

// Comparing names rather than enum values makes a failed EXPECT_EQ print readable words; "?"
// covers any value outside the listed enumerators.
std::string error_name(FetchError e)
{
    switch (e) {
    case FetchError::None:
        return "None";
    case FetchError::ConnectionRefused:
        return "ConnectionRefused";
    case FetchError::Unreachable:
        return "Unreachable";
    case FetchError::HostNotFound:
        return "HostNotFound";
    case FetchError::TimedOut:
        return "TimedOut";
    case FetchError::TlsFailure:
        return "TlsFailure";
    case FetchError::ConnectionLost:
        return "ConnectionLost";
    case FetchError::HttpStatus:
        return "HttpStatus";
    case FetchError::EmptyBody:
        return "EmptyBody";
    case FetchError::BadAddress:
        return "BadAddress";
    case FetchError::Cancelled:
        return "Cancelled";
    case FetchError::Other:
        return "Other";
    }
    return "?";
}

// ---- Each failure named -----------------------------------------------------------

enum class Target { Scripted, ClosedPort, UnresolvableHost, Malformed, UntrustedTls };

struct FailureCase
{
    const char* name;
    Target target;
    // Reply{""} closes the connection without answering, and Reply{"", true} accepts and never
    // answers, as the case names below show.
    Reply reply; // what the scripted server answers
    FetchError page_error;
    // The HTTP status the outcome reports: 0 where no status line arrived, the real number where
    // one did, even if the body was cut short.
    long status;
    std::string page_text; // what the page fetch still hands over
    // Differs from page_error only where page text and picture bytes are judged differently, as
    // with a body that starts with a zero byte.
    FetchError picture_error;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailureKinds : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(FailureKinds, ClassifiedForPageAndPicture)
{
    const auto& c = GetParam();
    // Short waits, so that a server that never answers is given up on quickly; a TLS
    // handshake with the test's own front (a Python process) gets longer, since on a busy
    // machine it may take more than the short wait and pass for a server that never answers.
    const ScopedTimeouts short_waits(5s, c.target == Target::UntrustedTls ? 5000ms : 400ms);
    // Every request gets the case's reply, whatever its text; the server is started even for
    // targets that never reach it, because the TLS front forwards to its port.
    ScriptedServer server([&](const std::string&, int) { return c.reply; });
    std::unique_ptr<TlsFront> front;
    std::unique_ptr<ScopedEnv> no_trust;
    std::string base = server.base();
    switch (c.target) {
    case Target::Scripted:
        break;
    case Target::ClosedPort:
        base = "http://127.0.0.1:" + std::to_string(closed_port());
        break;
    case Target::UnresolvableHost:
        base = "http://no-such-host.invalid"; // a name that never resolves
        break;
    case Target::Malformed:
        base = "http://bad host";
        break;
    case Target::UntrustedTls:
        // The front is a separate process relaying TLS to the scripted server; ASSERT_TRUE ends
        // the test at once if it did not start.
        front = std::make_unique<TlsFront>(server.port());
        ASSERT_TRUE(front->running()) << "tls_front.py did not start";
        // This environment variable is emptied for the test's scope, so no extra certificate
        // authority is added and the front's certificate is expected to end in TlsFailure.
        no_trust = std::make_unique<ScopedEnv>("QUORVIX_EXTRA_CA_FILE", "");
        base = "https://127.0.0.1:" + std::to_string(front->port());
        break;
    }

    const PageOutcome page = fetch_page_outcome(base + "/item.htm?id=7");
    // On a mismatch, the library's own detail text is printed beside the names.
    EXPECT_EQ(error_name(page.error), error_name(c.page_error)) << page.detail;
    EXPECT_EQ(page.http_status, c.status);
    // Text that did arrive is kept even when the fetch fails: "first part" after a cut-off body,
    // the error page for 404 and 500.
    EXPECT_EQ(page.text, c.page_text);

    const PictureOutcome picture = read_picture_outcome(base + "/img/main.jpg");
    EXPECT_EQ(error_name(picture.error), error_name(c.picture_error)) << picture.detail;
    // Unlike the page text, a failed picture hands over no bytes at all.
    if (!picture.ok()) {
        EXPECT_TRUE(picture.bytes.empty());
    }
    // The forms without an outcome still hand over exactly the same.
    EXPECT_EQ(fetch_page(base + "/item.htm?id=7"), page.text);
    EXPECT_EQ(read_picture(base + "/img/main.jpg"), picture.bytes);
}

// In closes_mid_body the server promises 100 bytes but sends 10 and closes, so status 200 is
// recorded and the result is still ConnectionLost.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureKinds,
    ::testing::Values(
        FailureCase{"answered", Target::Scripted, Reply{http_reply("200 OK", {}, "<title>ok</title>")},
                    FetchError::None, 200, "<title>ok</title>", FetchError::None},
        FailureCase{"connection_refused", Target::ClosedPort, Reply{""}, FetchError::ConnectionRefused, 0, "",
                    FetchError::ConnectionRefused},
        FailureCase{"host_not_found", Target::UnresolvableHost, Reply{""}, FetchError::HostNotFound, 0, "",
                    FetchError::HostNotFound},
        FailureCase{"accepts_and_never_answers", Target::Scripted, Reply{"", true}, FetchError::TimedOut, 0,
                    "", FetchError::TimedOut},
        FailureCase{"certificate_not_trusted", Target::UntrustedTls,
                    Reply{http_reply("200 OK", {}, "secret")}, FetchError::TlsFailure, 0, "",
                    FetchError::TlsFailure},
        FailureCase{"closes_without_answering", Target::Scripted, Reply{""}, FetchError::ConnectionLost, 0,
                    "", FetchError::ConnectionLost},
        FailureCase{"closes_mid_body", Target::Scripted,
                    Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst part"},
                    FetchError::ConnectionLost, 200, "first part", FetchError::ConnectionLost},
        FailureCase{"server_error_status", Target::Scripted,
                    Reply{http_reply("500 Internal Server Error", {}, "<h1>oops</h1>")},
                    FetchError::HttpStatus, 500, "<h1>oops</h1>", FetchError::HttpStatus},
        FailureCase{"not_found_status", Target::Scripted, Reply{http_reply("404 Not Found", {}, "gone")},
                    FetchError::HttpStatus, 404, "gone", FetchError::HttpStatus},
        FailureCase{"empty_body", Target::Scripted, Reply{http_reply("200 OK", {}, "")},
                    FetchError::EmptyBody, 200, "", FetchError::EmptyBody},
        // The page is text up to its first zero byte; a picture is bytes.
        FailureCase{"body_starting_with_a_zero_byte", Target::Scripted,
                    Reply{http_reply("200 OK", {}, std::string("\0GIF", 4))}, FetchError::EmptyBody, 200, "",
                    FetchError::None},
        FailureCase{"host_name_with_a_space", Target::Malformed, Reply{""}, FetchError::BadAddress, 0, "",
                    FetchError::BadAddress}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What the user is told -----------------------------------------------------------

struct MessageCase
{
    const char* name;
    FetchError error;
    long status;
    // The message is compared in UTF-8 after gbk_to_utf8; an empty string means describe_failure
    // returns nothing.
    const char* message; // UTF-8; empty for none
};

void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailureMessage : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(FailureMessage, NamesWhatFailedAndWhereToLook)
{
    const auto& c = GetParam();
    // Only error and http_status vary between cases; detail is set to the same connection-failure
    // text each time, so no expected message depends on it.
    FetchOutcome outcome;
    outcome.error = c.error;
    outcome.http_status = c.status;
    outcome.detail = "Failed to connect to 127.0.0.1 port 9";
    // The place name goes in as GBK and every expected message embeds it, so describe_failure
    // builds its text around whatever name it is given.
    EXPECT_EQ(gbk_to_utf8(describe_failure(outcome, utf8_to_gbk("商品页面"))), c.message);
}

// Only the HttpStatus message carries a number, taken from http_status (503 here); success gives
// an empty message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureMessage,
    ::testing::Values(
        MessageCase{"success_says_nothing", FetchError::None, 200, ""},
        MessageCase{"refused_points_at_network_and_address", FetchError::ConnectionRefused, 0,
                    "无法连接到商品页面所在的服务器（连接被拒绝），请检查网络或地址"},
        MessageCase{"unreachable_points_at_network", FetchError::Unreachable, 0,
                    "无法连接到商品页面所在的服务器（网络不可达），请检查网络连接"},
        MessageCase{"unknown_host_points_at_network_and_address", FetchError::HostNotFound, 0,
                    "找不到商品页面所在的服务器（域名无法解析），请检查网络或地址"},
        MessageCase{"time_out_points_at_network", FetchError::TimedOut, 0,
                    "商品页面所在的服务器长时间没有响应（超时），请检查网络后重试"},
        MessageCase{"tls_points_at_certificate", FetchError::TlsFailure, 0,
                    "无法与商品页面所在的服务器建立安全连接（证书无效或不受信任），请检查证书和系统时间"},
        MessageCase{"lost_connection_points_at_network", FetchError::ConnectionLost, 200,
                    "读取商品页面时连接中断，请检查网络后重试"},
        MessageCase{"error_status_named_with_its_number", FetchError::HttpStatus, 503,
                    "商品页面所在的服务器返回了错误（HTTP 503），请检查地址或稍后重试"},
        MessageCase{"empty_answer_points_at_address", FetchError::EmptyBody, 200,
                    "商品页面所在的服务器没有返回任何内容，请检查地址或稍后重试"},
        MessageCase{"bad_address_points_at_address", FetchError::BadAddress, 0,
                    "商品页面的地址无效，请检查地址"},
        MessageCase{"cancelled_says_so", FetchError::Cancelled, 0, "已取消读取商品页面"},
        MessageCase{"anything_else_points_at_network_and_address", FetchError::Other, 0,
                    "读取商品页面失败，请检查网络或地址"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Cancelling a transfer that waits ---------------------------------------------------

enum class Waiting { ForTheAnswer, ForTheConnection };

struct CancelCase
{
    const char* name;
    // Whether the transfer stalls after its request was sent or while still connecting.
    Waiting waiting;
    // True runs read_picture_outcome instead of fetch_page_outcome.
    bool picture;
};

void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.name;
}

class Cancel : public ::testing::TestWithParam<CancelCase>
{
};

TEST_P(Cancel, EndsTheTransferPromptly)
{
    const auto& c = GetParam();
    // Waits far longer than the bound below: only the cancellation can end these.
    const ScopedTimeouts long_waits(60s, 60s);
    // Accepts the connection and never replies, so a transfer to it waits for the answer.
    ScriptedServer server([](const std::string&, int) { return Reply{"", true}; });

    // A listener whose queue is full drops further connection attempts, so a connect
    // to it never completes.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // listen with backlog 0 leaves room for this one pending connection, which is never accepted;
    // the fetch's own connect then finds the queue full.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string full_queue = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    const std::string base = c.waiting == Waiting::ForTheAnswer ? server.base() : full_queue;
    // Atomic because the transfer thread reads it through control.stop while this thread sets it.
    std::atomic<bool> stop{false};
    FetchControl control;
    control.stop = [&stop] { return stop.load(); };
    // launch::async forces a real thread, so wait_for below observes it running. Both outcome
    // types are cast to FetchOutcome so the lambda has a single return type.
    auto fetch = std::async(std::launch::async, [&] {
        return c.picture ? static_cast<FetchOutcome>(read_picture_outcome(base + "/p.jpg", control))
                         : static_cast<FetchOutcome>(fetch_page_outcome(base + "/item.htm?id=7", control));
    });

    // Cancel only once the server has recorded the request, so the stop lands while the transfer
    // waits for the answer; if no request arrives within 10 s the test stops there.
    if (c.waiting == Waiting::ForTheAnswer) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(server.requests().size(), 1u);
    } else {
        // No request ever reaches the full queue, so there is nothing to wait for; 300 ms gives
        // the connect time to start.
        std::this_thread::sleep_for(300ms);
    }
    // If the transfer had already ended, cancelling it would prove nothing.
    ASSERT_EQ(fetch.wait_for(0s), std::future_status::timeout) << "the transfer ended on its own";

    // Timed from the moment the flag is set, so only the reaction to the stop is measured.
    const auto cancelled_at = std::chrono::steady_clock::now();
    stop = true;
    // A generous bound: the transfer looks at the flag every 50 ms.
    ASSERT_EQ(fetch.wait_for(5s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 5s);
    const FetchOutcome outcome = fetch.get();
    // Only a Cancelled outcome shows that the stop ended the transfer; detail is printed on a
    // mismatch.
    EXPECT_EQ(error_name(outcome.error), "Cancelled") << outcome.detail;
    ::close(filler);
    ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cancel,
    ::testing::Values(CancelCase{"page_waiting_for_the_answer", Waiting::ForTheAnswer, false},
                      CancelCase{"picture_waiting_for_the_answer", Waiting::ForTheAnswer, true},
                      CancelCase{"page_waiting_for_the_connection", Waiting::ForTheConnection, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cancel, StopAlreadyAskedEndsAtOnce)
{
    // The server never answers, so without the stop this fetch would wait out the default
    // timeouts.
    ScriptedServer server([](const std::string&, int) { return Reply{"", true}; });
    FetchControl control;
    // The stop is already asked before the call, so the fetch must give up at the start instead of
    // waiting for the 50 ms checks.
    control.stop = [] { return true; };
    const auto started = std::chrono::steady_clock::now();
    const PageOutcome page = fetch_page_outcome(server.base() + "/item.htm?id=7", control);
    EXPECT_EQ(error_name(page.error), "Cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

} // namespace
} // namespace qv
