// HTTPS through a local TLS server whose certificate comes from the test authority.

#include "common/http.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::http_reply;
using test::Reply;
using test::ScopedEnv;
using test::ScriptedServer;
using test::TlsFront;

// Members are built in declaration order, so plain_ exists before backend_'s responder calls
// plain_.base(), and backend_ has its port before front_ is built from it; teardown runs in
// reverse, so front_ stops first.
class Https : public ::testing::Test
{
protected:
    // running() is true only when the front reported a port above zero, so every test stops here
    // if the TLS process failed to start.
    void SetUp() override { ASSERT_TRUE(front_.running()) << "tls_front.py did not start"; }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(front_.port()); }
    // The Host header the client is expected to send: address and port without the scheme.
    std::string host() const { return "127.0.0.1:" + std::to_string(front_.port()); }

    ScriptedServer plain_{http_reply("200 OK", {}, "plain page")};
    // The responder routes on the request line; the space after each path keeps a longer path such
    // as "/pic.jpgx" from matching.
    ScriptedServer backend_{[this](const std::string& request, int) {
        if (request.starts_with("GET /pic.jpg ")) {
            // The explicit length of 10 keeps the embedded zero byte, which a plain C-string
            // literal would end at.
            return Reply{http_reply("200 OK", {"Content-Type: image/jpeg"},
                                    std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10))};
        }
        if (request.starts_with("GET /to-http ")) {
            // Points the client at plain HTTP on the other local server, for the test that expects
            // the redirect to be refused.
            return Reply{http_reply("302 Found", {"Location: " + plain_.base() + "/page"}, "")};
        }
        return Reply{http_reply("200 OK", {"Content-Type: text/html"}, "<title>secure</title>")};
    }};
    TlsFront front_{backend_.port()};
};

TEST_F(Https, PageFetchedWithTheDefaultRequest)
{
    const ScopedEnv trust("QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string());
    const std::string address = base() + "/item.htm?id=7";
    EXPECT_EQ(fetch_page(address), "<title>secure</title>");
    ASSERT_EQ(backend_.requests().size(), 1u);
    // The backend records the bytes after the front has ended TLS, so the whole default request
    // can be compared: HTTP/1.1, with the page's own address as its Referer.
    EXPECT_EQ(backend_.requests()[0],
              "GET /item.htm?id=7 HTTP/1.1\r\nHost: " + host() +
                  "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
                  "Accept: */*\r\nReferer: " +
                  address + "\r\nAccept-Language: zh-cn\r\n\r\n");
}

TEST_F(Https, PictureReadWithItsOwnRequest)
{
    const ScopedEnv trust("QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string());
    const Bytes picture = read_picture(base() + "/pic.jpg");
    EXPECT_EQ(std::string(picture.begin(), picture.end()), std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
    ASSERT_EQ(backend_.requests().size(), 1u);
    // Pictures use their own request: HTTP/1.0, a different User-Agent, and no Referer or
    // Accept-Language.
    EXPECT_EQ(backend_.requests()[0],
              "GET /pic.jpg HTTP/1.0\r\nHost: " + host() +
                  "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                  "Accept: */*\r\n\r\n");
}

TEST_F(Https, UntrustedCertificateGivesNothingAndSendsNothing)
{
    // Without the test authority the server's certificate is unknown.
    const ScopedEnv no_trust("QUORVIX_EXTRA_CA_FILE", "");
    EXPECT_EQ(fetch_page(base() + "/item.htm"), "");
    EXPECT_TRUE(read_picture(base() + "/pic.jpg").empty());
    HttpArgs args;
    EXPECT_TRUE(http_request(base() + "/item.htm", args).empty());
    // When no response arrives, the header buffer is expected to stay 5000 spaces.
    EXPECT_EQ(args.response_headers, std::string(5000, ' '));
    // Nothing reaches the backend because the handshake fails before any request is forwarded.
    EXPECT_TRUE(backend_.requests().empty());
}

TEST_F(Https, PlainHttpRedirectMayLeadToHttps)
{
    const ScopedEnv trust("QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string());
    // A plain local server answers with a redirect to the HTTPS front, and only the redirected
    // request reaches the backend.
    ScriptedServer plain(http_reply("301 Moved Permanently", {"Location: " + base() + "/secure-page"}, ""));
    EXPECT_EQ(fetch_page(plain.base() + "/start"), "<title>secure</title>");
    ASSERT_EQ(backend_.requests().size(), 1u);
    EXPECT_TRUE(backend_.requests()[0].starts_with("GET /secure-page HTTP/1.1\r\n"));
}

TEST_F(Https, SecurePageNeverContinuesOverPlainHttp)
{
    const ScopedEnv trust("QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string());
    HttpArgs args;
    EXPECT_TRUE(http_request(base() + "/to-http", args).empty());
    EXPECT_TRUE(args.response_headers.starts_with("HTTP/1.1 302 Found\r\n"));
    // The 302 is still reported in the headers, but plain_ must record no request, because the
    // redirect from HTTPS to HTTP is not followed.
    EXPECT_TRUE(plain_.requests().empty());
}

TEST(HttpsHostName, CertificateForAnotherAddressGivesNothing)
{
    ScriptedServer backend(http_reply("200 OK", {}, "should not arrive"));
    // 127.0.0.2 is this machine too, but the certificate does not name it.
    TlsFront front(backend.port(), "127.0.0.2");
    if (!front.running()) {
        GTEST_SKIP() << "no 127.0.0.2 on this machine";
    }
    const ScopedEnv trust("QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string());
    EXPECT_EQ(fetch_page("https://127.0.0.2:" + std::to_string(front.port()) + "/"), "");
    EXPECT_TRUE(backend.requests().empty());
}

} // namespace
} // namespace qv
