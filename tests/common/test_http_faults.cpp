// Dead, broken and slow servers: every request ends, with the failure result.

#include "common/http.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::http_reply;
using test::Reply;
using test::ScopedTimeouts;
using test::ScriptedServer;

// A socket with its own file descriptor, closed with it.
class Socket final
{
public:
    // The descriptor is -1 if socket() fails; the destructor and bound_port both tolerate that.
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

sockaddr_in loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

// Binds to a kernel-chosen loopback port and reads that port back; returns 0 on any failure, which
// callers reject with ASSERT_GT.
int bound_port(int fd)
{
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    return ntohs(addr.sin_port);
}

TEST(Faults, RefusedConnectionGivesNothing)
{
    // The probe is bound but never listens and is closed at the end of the block, so a connection
    // to the port is refused.
    int port = 0;
    {
        Socket probe; // a port that was free a moment ago and has no listener
        port = bound_port(probe.fd());
    }
    ASSERT_GT(port, 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/x";

    HttpArgs args;
    // Cookies are preset so the test can check what a failed request leaves in received_cookies.
    args.send_cookies = "a=1";
    EXPECT_TRUE(http_request(address, args).empty());
    // No response: the headers read back as the untouched 5000-space buffer.
    EXPECT_EQ(args.response_headers, std::string(5000, ' '));
    // With no response, received_cookies is expected to read back as the cookies that were sent.
    EXPECT_EQ(args.received_cookies, "a=1");
    EXPECT_EQ(fetch_page(address), "");
    EXPECT_TRUE(read_picture(address).empty());
}

TEST(Faults, AddressThatCannotBeRequestedLeavesTheArgumentsAlone)
{
    HttpArgs args;
    args.headers = "X-Mine: 1";
    args.response_headers = "before";
    args.received_cookies = "before";
    // A URL with no host, and below an ftp URL, must fail before any connection, leaving every
    // field of args exactly as set.
    EXPECT_TRUE(http_request("http:///no-host", args).empty());
    EXPECT_EQ(args.headers, "X-Mine: 1");
    EXPECT_EQ(args.response_headers, "before");
    EXPECT_EQ(args.received_cookies, "before");
    EXPECT_TRUE(read_picture("ftp://127.0.0.1/p.jpg").empty());
}

TEST(Faults, ServerClosingMidBodyLeavesWhatArrived)
{
    // Content-Length promises 100 bytes but only 10 arrive before the server closes; the request
    // keeps those 10.
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst part");
    EXPECT_EQ(text_from_bytes(http_request(server.base() + "/cut")), "first part");
    EXPECT_EQ(fetch_page(server.base() + "/cut"), "first part");
    // A picture cut short is no picture.
    EXPECT_TRUE(read_picture(server.base() + "/cut.jpg").empty());
}

// One stall scenario: what the server sends before going silent, and the body the request should
// keep.
struct StallCase
{
    const char* name;
    std::string sent_before_stalling;
    std::string body_kept;
};

void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

class Stall : public ::testing::TestWithParam<StallCase>
{
};

TEST_P(Stall, EndsTheRequestAtTheStallTime)
{
    const auto& c = GetParam();
    // 300 ms of silence ends a request, well before the 5 s connect limit or the server's own hold
    // limit.
    const ScopedTimeouts short_waits(5s, 300ms);
    // hang=true makes the server send these bytes and then hold the connection open without
    // writing more.
    ScriptedServer server([&](const std::string&, int) { return Reply{c.sent_before_stalling, true}; });

    EXPECT_EQ(text_from_bytes(http_request(server.base() + "/slow")), c.body_kept);
    EXPECT_TRUE(read_picture(server.base() + "/slow.jpg").empty());
    // The program hung up; the server would have waited a minute.
    EXPECT_TRUE(server.client_gave_up());
    // One request from http_request and one from read_picture: each reached the server exactly
    // once.
    EXPECT_EQ(server.requests().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Stall,
                         ::testing::Values(StallCase{"never_answers", "", ""},
                                           StallCase{"stops_after_the_headers",
                                                     "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", ""},
                                           StallCase{"stops_mid_body",
                                                     "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhalf",
                                                     "half"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, ConnectionThatIsNeverAcceptedEndsAtTheConnectTime)
{
    // A listener whose queue is full: the kernel drops further connection attempts,
    // so the program's connect never completes.
    Socket listener;
    const int port = bound_port(listener.fd());
    ASSERT_GT(port, 0);
    // Backlog 0 plus the filler's completed connect leaves no room for the program's connection.
    ASSERT_EQ(::listen(listener.fd(), 0), 0);
    Socket filler;
    sockaddr_in addr = loopback(port);
    ASSERT_EQ(::connect(filler.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // Only the 300 ms connect limit can end this request; the 60 s stall limit never comes into
    // play.
    const ScopedTimeouts short_waits(300ms, 60s);
    EXPECT_TRUE(http_request("http://127.0.0.1:" + std::to_string(port) + "/").empty());

    // Only the filler ever got through.
    ::fcntl(listener.fd(), F_SETFL, O_NONBLOCK);
    int accepted = 0;
    for (int fd = ::accept(listener.fd(), nullptr, nullptr); fd >= 0;
         fd = ::accept(listener.fd(), nullptr, nullptr)) {
        ++accepted;
        ::close(fd);
    }
    EXPECT_EQ(accepted, 1);
}

TEST(Faults, PictureErrorStatusGivesNothing)
{
    // Although the body is labeled as an image, the 404 status alone must make read_picture return
    // nothing.
    ScriptedServer server(http_reply("404 Not Found", {"Content-Type: image/jpeg"}, "\xFF\xD8\xFF not here"));
    EXPECT_TRUE(read_picture(server.base() + "/gone.jpg").empty());
}

} // namespace
} // namespace qv
