// The page request as it leaves the program, and the address and cookie routines.

#include "common/http.h"
#include "test_http_server.h"

#include "common/gbk.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::http_reply;
using test::Reply;
using test::ScriptedServer;

// The line http_request sends right after Host when the caller's headers carry no User-Agent line.
// The user_agent_line_replaces_the_default_agent row shows the caller's line taking its place.
constexpr const char* kPageAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";

// Fills "{base}" with "http://127.0.0.1:<port>" and "{host}" with "127.0.0.1:<port>".
std::string expand(std::string text, const ScriptedServer& server)
{
    // Built from the port the server actually got, so the expected text matches whatever port was
    // picked.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // {base} is filled first, then {host}. Neither value contains either key, so the order does
    // not change the result.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{base}", server.base()}, {"{host}", host}}) {
        // Each search resumes just past the text it inserted, so the inserted value is never
        // rescanned.
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// ---- Addresses -------------------------------------------------------------------

struct AddressCase
{
    // Row label, printed on failure and used as the instance name.
    const char* name;
    // The address exactly as a caller would pass it. The scheme may be missing or in upper case.
    std::string address;
    // host_of(address, false): the host in lower case with any port dropped. An IPv6 literal keeps
    // its brackets.
    std::string host;
    // host_of(address, true): the lower-cased host plus the port text exactly as written, even an
    // empty or invalid one such as "h:" or "h:80x".
    std::string host_with_port;
    // port_of result. Without a port, or with an empty one, this is the scheme's default (80 for
    // http or no scheme, 443 for https). It is -1 when the port text has non-digits or exceeds
    // 65535.
    int port;
    std::string path;
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddressParts : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(AddressParts, HostPortAndPath)
{
    const auto& c = GetParam();
    // false drops the port; the next line checks the same address with true, which keeps it.
    EXPECT_EQ(host_of(c.address, false), c.host);
    EXPECT_EQ(host_of(c.address, true), c.host_with_port);
    EXPECT_EQ(port_of(c.address), c.port);
    EXPECT_EQ(path_of(c.address), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressParts,
    ::testing::Values(
        AddressCase{"https_without_port_is_443", "https://item.taobao.com/item.htm?id=7", "item.taobao.com",
                    "item.taobao.com", 443, "/item.htm?id=7"},
        AddressCase{"http_without_port_is_80", "http://shop.example.com/a/b.htm", "shop.example.com",
                    "shop.example.com", 80, "/a/b.htm"},
        AddressCase{"explicit_port_kept_apart_from_the_host", "http://Example.COM:8080/A/b?x=Y",
                    "example.com", "example.com:8080", 8080, "/A/b?x=Y"},
        AddressCase{"upper_case_https_scheme", "HTTPS://Shop.Example.com:8443/Q", "shop.example.com",
                    "shop.example.com:8443", 8443, "/Q"},
        AddressCase{"no_path_requests_the_root", "http://example.com", "example.com", "example.com", 80, "/"},
        AddressCase{"no_path_with_port", "https://example.com:444", "example.com", "example.com:444", 444,
                    "/"},
        AddressCase{"no_scheme_is_http", "example.com/x?y=1", "example.com", "example.com", 80, "/x?y=1"},
        AddressCase{"query_holding_another_address", "http://a.com/r?u=http://b.com/c", "a.com", "a.com", 80,
                    "/r?u=http://b.com/c"},
        AddressCase{"query_right_after_the_host", "http://example.com?x=1", "example.com", "example.com", 80,
                    "/?x=1"},
        // The host's text also occurs inside the scheme.
        AddressCase{"one_letter_host", "http://t/x", "t", "t", 80, "/x"},
        AddressCase{"upper_case_scheme_and_host", "HTTP://H/item.htm?id=1", "h", "h", 80, "/item.htm?id=1"},
        AddressCase{"ipv6_literal_with_port", "http://[::1]:8443/a", "[::1]", "[::1]:8443", 8443, "/a"},
        AddressCase{"ipv6_literal_without_port", "https://[::1]/a", "[::1]", "[::1]", 443, "/a"},
        // No GBK character ends in '/' or ':'.
        AddressCase{"high_byte_before_the_slash", "http://t\xE8/x", "t\xE8", "t\xE8", 80, "/x"},
        AddressCase{"high_byte_before_the_port", "http://t\xE8:81/x", "t\xE8", "t\xE8:81", 81, "/x"},
        AddressCase{"port_beyond_any_number", "http://h:99999999999/x", "h", "h:99999999999", -1, "/x"},
        AddressCase{"port_above_65535", "http://h:65536/x", "h", "h:65536", -1, "/x"},
        AddressCase{"largest_port", "http://h:65535/x", "h", "h:65535", 65535, "/x"},
        AddressCase{"port_with_letters", "http://h:80x/", "h", "h:80x", -1, "/"},
        AddressCase{"empty_port_is_the_schemes", "https://h:/x", "h", "h:", 443, "/x"},
        AddressCase{"scheme_only_at_the_start", "a.com/r?u=http://b.com/c", "a.com", "a.com", 80,
                    "/r?u=http://b.com/c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextBefore, MarkerStartAndCase)
{
    // text_before returns what precedes the first occurrence of the marker, or an empty string
    // when there is none.
    EXPECT_EQ(text_before("Set-Cookie: a=1", ": "), "Set-Cookie");
    EXPECT_EQ(text_before("no marker here", ": "), "");
    // The start is a 1-based position where the search begins. The result still runs from the
    // string's beginning: from position 3 ('b') the next ':' is at 4, giving "a:b".
    EXPECT_EQ(text_before("a:b:c", ":", 3), "a:b");
    EXPECT_EQ(text_before("a:b:c", ":", 0), "a"); // a start below 1 counts as 1
    // Matching is case sensitive by default, so "x" is not found in "abcXdef" and the result is
    // empty.
    EXPECT_EQ(text_before("abcXdef", "x"), "");
    // A fourth argument of true ignores case, so "X" matches and "abc" is returned.
    EXPECT_EQ(text_before("abcXdef", "x", 1, true), "abc");
}

// ---- Cookie routines ---------------------------------------------------------------

TEST(CookieItems, NameLookupAndUniqueJoin)
{
    // Spaces around the name are trimmed, and the name stops at the first '='. An item without '='
    // is its whole text.
    EXPECT_EQ(cookie_name(" sid =abc"), "sid");
    EXPECT_EQ(cookie_name("flag"), "flag");
    EXPECT_EQ(cookie_name("a=b=c"), "a");

    const std::vector<GbkText> items = {"a=1", " b =2", "c"};
    // Items match by trimmed name only, case sensitively. The whole item text "a=1" is therefore
    // not a name.
    EXPECT_TRUE(has_cookie_name(items, "b"));
    EXPECT_TRUE(has_cookie_name(items, "c"));
    EXPECT_FALSE(has_cookie_name(items, "B"));
    EXPECT_FALSE(has_cookie_name(items, "a=1"));

    // find_item returns the 1-based index of an item equal to the text, here 3. It needs an exact
    // match, so "b =2" misses " b =2" with its leading space, and an empty list gives -1.
    EXPECT_EQ(find_item(items, "c"), 3);
    EXPECT_EQ(find_item(items, "b =2"), -1);
    EXPECT_EQ(find_item({}, "a"), -1);

    // Splits on the separator and keeps only the first of each repeated item, in the order they
    // first appear.
    EXPECT_EQ(join_unique("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(join_unique("x", "; "), "x");
    EXPECT_EQ(join_unique("", "; "), "");
}

struct MergeCase
{
    const char* name;
    // Cookies sent. The text is passed in and out: merge_cookies writes the merged result back
    // here.
    std::string send;
    // Cookies received. This is also rewritten in place; see received_after.
    std::string received;
    // Received items come first, then sent items whose name was not received. Items whose value is
    // "deleted" are dropped, and repeats are kept once.
    std::string merged;
    // The received text after the call, with spaces removed: "n=5; m=6" becomes "n=5;m=6", while
    // repeats such as "b=2;b=2" stay.
    std::string received_after;
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

class MergeCookies : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(MergeCookies, ReceivedReplaceSentAndTheRestFollow)
{
    const auto& c = GetParam();
    GbkText send = c.send;
    GbkText received = c.received;
    EXPECT_EQ(merge_cookies(send, received), c.merged);
    EXPECT_EQ(send, c.merged);
    EXPECT_EQ(received, c.received_after);
}

// The GBK full-width space bytes. The gbk test maps these to U+3000, and merging strips them like
// ASCII spaces.
const std::string kFullWidthSpace = "\xA1\xA1";

// Worked case: send "s = 1; t=<full-width space>2" and received " u = 3 " become received "u=3"
// and merged "u=3; s=1; t=2". Received items lead, and every space inside the items is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookies,
    ::testing::Values(MergeCase{"received_replaces_sent_of_same_name", "a=0; b=2", "a=1", "a=1; b=2", "a=1"},
                      MergeCase{"sent_not_received_follow_in_order", "x=1; y=2", "n=5; m=6",
                                "n=5; m=6; x=1; y=2", "n=5;m=6"},
                      MergeCase{"deleted_item_dropped", "c=3; d=4", "c=deleted", "d=4", "c=deleted"},
                      MergeCase{"repeated_item_kept_once", "a=1; a=1", "b=2; b=2", "b=2; a=1", "b=2;b=2"},
                      MergeCase{"every_space_removed", "s = 1; t=" + kFullWidthSpace + "2", " u = 3 ",
                                "u=3; s=1; t=2", "u=3"},
                      MergeCase{"nothing_received", "a=1; b=2", "", "a=1; b=2", ""},
                      MergeCase{"nothing_sent", "", "a=1", "a=1", "a=1"},
                      MergeCase{"both_empty", "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The request as it leaves the program -------------------------------------------

struct RequestCase
{
    const char* name;
    std::string path; // appended to the server's base address
    // May be null, in which case the request uses the HttpArgs defaults, a plain GET with nothing
    // given.
    std::function<void(HttpArgs&)> set_up;
    // The exact request; "{base}" stands for "http://127.0.0.1:<port>", "{host}" for
    // "127.0.0.1:<port>".
    std::string expected;
    // The header text written back; empty means not checked.
    std::string expected_headers;
};

void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequestBytes : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P(RequestBytes, LeaveExactlyAsBuilt)
{
    const auto& c = GetParam();
    // The server returns this same reply to every request and records each request's raw bytes.
    ScriptedServer server(http_reply("200 OK", {"Content-Type: text/html"}, "done"));
    const std::string address = server.base() + c.path;
    HttpArgs args;
    // A null set_up must not be called, so the defaults stay as constructed.
    if (c.set_up) {
        c.set_up(args);
    }

    const Bytes body = http_request(address, args);

    // Exactly one request must arrive; a retry or a second connection would fail here.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], expand(c.expected, server));
    // Method 2 sends HEAD (see head_has_no_body), and that reply has no body to compare with
    // "done".
    if (args.method != 2) {
        EXPECT_EQ(text_from_bytes(body), "done");
    }
    if (!c.expected_headers.empty()) {
        // http_request writes back the header text it actually used: the caller's lines plus the
        // defaults it added, joined by CRLF with no trailing CRLF. Host is not part of it.
        EXPECT_EQ(args.headers, expand(c.expected_headers, server));
    }
}

// The three defaults added when the caller gives none. Referer is the requested address itself,
// escaped like the request target. They come after the caller's own header lines and before
// Content-Type, Content-Length and Cookie.
const std::string kTail = "Accept: */*\r\nReferer: {base}/item.htm?id=7\r\nAccept-Language: zh-cn\r\n";

// Order of every request: request line, Host, the default User-Agent unless the caller has one,
// the caller's lines, the missing defaults, the form Content-Type and Content-Length when there is
// a body, Cookie last, then a blank line and the body. Control bytes, space, 0x7F and bytes from
// 0x80 up go out as upper-case %XX; other printable ASCII, '%' included, is sent unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestBytes,
    ::testing::Values(
        RequestCase{"get_with_everything_left_out", "/item.htm?id=7", nullptr,
                    "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) + kTail +
                        "\r\n",
                    "Accept: */*\r\nReferer: {base}/item.htm?id=7\r\nAccept-Language: zh-cn"},
        RequestCase{"no_path_requests_root", "", nullptr,
                    "GET / HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "Accept: */*\r\nReferer: {base}\r\nAccept-Language: zh-cn\r\n\r\n",
                    ""},
        // A line break pasted into an address goes out escaped, in the request line and
        // in the Referer: it never starts a header of its own.
        RequestCase{"line_break_in_the_address_starts_no_header", "/item.htm?id=7\nX-Injected: yes", nullptr,
                    "GET /item.htm?id=7%0AX-Injected:%20yes HTTP/1.1\r\nHost: {host}\r\n" +
                        std::string(kPageAgent) +
                        "Accept: */*\r\nReferer: {base}/item.htm?id=7%0AX-Injected:%20yes\r\n"
                        "Accept-Language: zh-cn\r\n\r\n",
                    ""},
        // An item id pasted with Chinese text around it: the GBK bytes go out escaped.
        RequestCase{"gbk_bytes_escaped_in_target_and_referer",
                    "/item.htm?id=\xB1\xE3\xD2\xCB"
                    "7",
                    nullptr,
                    "GET /item.htm?id=%B1%E3%D2%CB7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "Accept: */*\r\nReferer: {base}/item.htm?id=%B1%E3%D2%CB7\r\n"
                        "Accept-Language: zh-cn\r\n\r\n",
                    ""},
        RequestCase{"tab_delete_and_high_bytes_escaped_in_upper_case_hex", "/t\tx\x7F\x80\xFF", nullptr,
                    "GET /t%09x%7F%80%FF HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "Accept: */*\r\nReferer: {base}/t%09x%7F%80%FF\r\nAccept-Language: zh-cn\r\n\r\n",
                    ""},
        // Printable ASCII goes out unchanged, an escape already in the address included,
        // so no address of the site changes.
        RequestCase{
            "printable_ascii_and_existing_escapes_unchanged",
            "/a%2Fb/c.htm?q=x~y!z*(1)'&r=a,b;c:d@e$f+g=h|i^j{k}[l]`m\"n<o>p\\q", nullptr,
            "GET /a%2Fb/c.htm?q=x~y!z*(1)'&r=a,b;c:d@e$f+g=h|i^j{k}[l]`m\"n<o>p\\q HTTP/1.1\r\n"
            "Host: {host}\r\n" +
                std::string(kPageAgent) +
                "Accept: */*\r\nReferer: {base}/a%2Fb/c.htm?q=x~y!z*(1)'&r=a,b;c:d@e$f+g=h|i^j{k}[l]`m"
                "\"n<o>p\\q\r\nAccept-Language: zh-cn\r\n\r\n",
            ""},
        RequestCase{
            "method_out_of_range_sends_get", "/item.htm?id=7", [](HttpArgs& a) { a.method = 9; },
            "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) + kTail + "\r\n", ""},
        RequestCase{"post_sends_the_post_text_and_a_form_type", "/item.htm?id=7",
                    [](HttpArgs& a) {
                        // Method 1 sends POST. The post text becomes the body, and Content-Length
                        // 7 is its byte count "q=1&r=2".
                        a.method = 1;
                        a.post_text = "q=1&r=2";
                    },
                    "POST /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) + kTail +
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\nq=1&r=2",
                    "Accept: */*\r\nReferer: {base}/item.htm?id=7\r\nAccept-Language: zh-cn\r\n"
                    "Content-Type: application/x-www-form-urlencoded"},
        RequestCase{"post_keeps_its_own_content_type", "/item.htm?id=7",
                    [](HttpArgs& a) {
                        a.method = 1;
                        // A Content-Type given by the caller stops the form type from being added.
                        // The caller's line is sent before the defaults.
                        a.headers = "Content-Type: text/plain";
                        // Non-empty post bytes win over post_text, which is not sent. The embedded
                        // zero byte goes out, and Content-Length 3 counts it.
                        a.post_bytes = {'x', '\0', 'y'};
                        a.post_text = "ignored";
                    },
                    "POST /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "Content-Type: text/plain\r\n" + kTail + "Content-Length: 3\r\n\r\nx" +
                        std::string(1, '\0') + "y",
                    ""},
        RequestCase{"put_has_no_form_type", "/item.htm?id=7",
                    [](HttpArgs& a) {
                        // Method 3 sends PUT with its body and length, but no form Content-Type;
                        // only POST gets one.
                        a.method = 3;
                        a.post_text = "body";
                    },
                    "PUT /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) + kTail +
                        "Content-Length: 4\r\n\r\nbody",
                    ""},
        RequestCase{"head_has_no_body", "/item.htm?id=7", [](HttpArgs& a) { a.method = 2; },
                    "HEAD /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) + kTail +
                        "\r\n",
                    ""},
        RequestCase{"user_agent_line_replaces_the_default_agent", "/item.htm?id=7",
                    [](HttpArgs& a) { a.headers = "User-Agent: Probe/2.0\r\nX-Trace: 1"; },
                    "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\nUser-Agent: Probe/2.0\r\nX-Trace: 1\r\n" +
                        kTail + "\r\n",
                    "User-Agent: Probe/2.0\r\nX-Trace: 1\r\nAccept: */*\r\nReferer: {base}/item.htm?id=7\r\n"
                    "Accept-Language: zh-cn"},
        RequestCase{"own_accept_referer_and_language_kept", "/item.htm?id=7",
                    [](HttpArgs& a) {
                        // Each of these three suppresses its default, and the caller's text is
                        // sent and written back unchanged, in the caller's order.
                        a.headers = "Accept-Language: en\r\nReferer: http://elsewhere/\r\nAccept: text/html";
                    },
                    "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "Accept-Language: en\r\nReferer: http://elsewhere/\r\nAccept: text/html\r\n\r\n",
                    "Accept-Language: en\r\nReferer: http://elsewhere/\r\nAccept: text/html"},
        RequestCase{"header_with_empty_value_still_sent", "/item.htm?id=7",
                    [](HttpArgs& a) { a.headers = "X-Empty:"; },
                    "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "X-Empty:\r\n" + kTail + "\r\n",
                    ""},
        RequestCase{"accept_only_inside_another_name_adds_none", "/item.htm?id=7",
                    [](HttpArgs& a) { a.headers = "X-Accept: a"; },
                    "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "X-Accept: a\r\nReferer: {base}/item.htm?id=7\r\nAccept-Language: zh-cn\r\n\r\n",
                    ""},
        RequestCase{"given_cookies_go_last", "/item.htm?id=7",
                    [](HttpArgs& a) { a.send_cookies = "a=1; b=2"; },
                    "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) + kTail +
                        "Cookie: a=1; b=2\r\n\r\n",
                    ""},
        RequestCase{"given_cookie_line_sent_as_it_is", "/item.htm?id=7",
                    [](HttpArgs& a) { a.send_cookies = "Cookie: a=1"; },
                    "GET /item.htm?id=7 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) + kTail +
                        "Cookie: a=1\r\n\r\n",
                    ""},
        RequestCase{"query_right_after_the_host_asks_for_the_root", "?x=1", nullptr,
                    "GET /?x=1 HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "Accept: */*\r\nReferer: {base}?x=1\r\nAccept-Language: zh-cn\r\n\r\n",
                    ""},
        RequestCase{"space_in_path_escaped", "/a b.htm", nullptr,
                    "GET /a%20b.htm HTTP/1.1\r\nHost: {host}\r\n" + std::string(kPageAgent) +
                        "Accept: */*\r\nReferer: {base}/a%20b.htm\r\nAccept-Language: zh-cn\r\n\r\n",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Methods other than GET copy post_text into post_bytes, which keeps the copy after the call. A
// GET sends no body even when post_text is set.
TEST(PostBytes, SetFromThePostTextForEveryMethodButGet)
{
    ScriptedServer server(http_reply("200 OK", {}, ""));
    HttpArgs post;
    post.method = 5;
    post.post_text = "id=3";
    http_request(server.base() + "/d", post);
    EXPECT_EQ(post.post_bytes, bytes_from_text("id=3"));

    HttpArgs get;
    get.post_text = "id=3";
    http_request(server.base() + "/g", get);
    EXPECT_TRUE(get.post_bytes.empty());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[0].starts_with("DELETE /d HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests()[0].ends_with("\r\n\r\nid=3"));
    // The request ends right after the blank line, so the post text was not sent.
    EXPECT_TRUE(server.requests()[1].ends_with("zh-cn\r\n\r\n")); // a GET carries no body
}

TEST(PostBytes, LargeBodyGoesWithoutWaitingForContinue)
{
    ScriptedServer server(http_reply("200 OK", {}, "stored"));
    HttpArgs args;
    args.method = 3;
    args.post_bytes.assign(std::size_t{1536} * 1024, 'b');
    EXPECT_EQ(text_from_bytes(http_request(server.base() + "/big", args)), "stored");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_EQ(request.find("Expect:"), std::string::npos);
    EXPECT_TRUE(request.ends_with("\r\n\r\n" + std::string(std::size_t{1536} * 1024, 'b')));
}

TEST(Proxy, GivenProxyCarriesThePlainRequest)
{
    ScriptedServer proxy(http_reply("200 OK", {}, "via proxy"));
    HttpArgs args;
    // With a proxy given, the request goes to the proxy. The target host shop.example is never
    // contacted; the proxy answers.
    args.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    // A given, empty cookie text means no Cookie line, and the shared cookie store is neither read
    // nor filled (see CookieStore).
    args.send_cookies = "";
    EXPECT_EQ(text_from_bytes(http_request("http://shop.example/item?id=1", args)), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    // Through a proxy the request line carries the full address, while Host is the target's host
    // without a port.
    EXPECT_EQ(proxy.requests()[0], "GET http://shop.example/item?id=1 HTTP/1.1\r\nHost: shop.example\r\n" +
                                       std::string(kPageAgent) +
                                       "Accept: */*\r\nReferer: http://shop.example/item?id=1\r\n"
                                       "Accept-Language: zh-cn\r\n\r\n");
}

TEST(Proxy, EnvironmentProxyIgnoredWithoutOne)
{
    ScriptedServer server(http_reply("200 OK", {}, "direct"));
    // Both variables point to port 1, where nothing answers, so the page can only arrive if they
    // are ignored when no proxy is given.
    const test::ScopedEnv env_proxy("http_proxy", "http://127.0.0.1:1");
    const test::ScopedEnv all_proxy("ALL_PROXY", "http://127.0.0.1:1");
    EXPECT_EQ(fetch_page(server.base() + "/d"), "direct");
    EXPECT_EQ(server.requests().size(), 1u);
}

// ---- The response ------------------------------------------------------------------

TEST(Response, BodyAndRawHeadersExactlyAsReceived)
{
    // The length 16 is given explicitly so the string keeps its zero bytes; the literal would
    // otherwise end at the first one.
    const std::string body("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The odd spacing around X-Odd checks that response_headers holds the head byte for byte,
    // final blank line included.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nX-Odd:  two  spaces \r\n"
                             "Content-Length: 16\r\nConnection: close\r\n\r\n";
    ScriptedServer server(head + body);
    HttpArgs args;
    const Bytes got = http_request(server.base() + "/p.png", args);
    EXPECT_EQ(std::string(got.begin(), got.end()), body);
    EXPECT_EQ(args.response_headers, head);
}

TEST(Response, ErrorStatusBodyReturnedLikeAnyOther)
{
    ScriptedServer server(http_reply("404 Not Found", {"Content-Type: text/html"}, "<h1>gone</h1>"));
    // A 404 body comes back from both fetch_page and http_request like any other body; the status
    // is visible only in the headers.
    EXPECT_EQ(fetch_page(server.base() + "/missing"), "<h1>gone</h1>");
    HttpArgs args;
    EXPECT_EQ(text_from_bytes(http_request(server.base() + "/missing", args)), "<h1>gone</h1>");
    EXPECT_TRUE(args.response_headers.starts_with("HTTP/1.1 404 Not Found\r\n"));
}

TEST(Response, ZeroByteEndsThePageText)
{
    ScriptedServer server(http_reply("200 OK", {}, std::string("abc\0def", 7)));
    EXPECT_EQ(fetch_page(server.base() + "/z"), "abc");
    EXPECT_EQ(http_request(server.base() + "/z").size(), 7u);
}

TEST(Response, ChunkedBodyArrivesJoined)
{
    // Chunks of 3 and 4 bytes end with a zero-size chunk; the body arrives joined as "abcdefg".
    ScriptedServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                          "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n");
    EXPECT_EQ(fetch_page(server.base() + "/c"), "abcdefg");
}

// The raw headers must fit 5000 bytes with room for a terminating zero.
struct HeaderSizeCase
{
    const char* name;
    // Total size of the head, from the status line through the blank line.
    std::size_t header_bytes;
    // Whether the head fits under the limit and is kept.
    bool fits;
};

void PrintTo(const HeaderSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResponseHeaderSize : public ::testing::TestWithParam<HeaderSizeCase>
{
};

TEST_P(ResponseHeaderSize, FitOrGiveSpacesAndNoCookies)
{
    const auto& c = GetParam();
    const std::string start = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nContent-Length: 2\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    // The padding makes the head exactly header_bytes long. The fixed parts are 68 + 4 = 72 bytes,
    // so 4999 needs 4927 'p's and 9000 needs 8928.
    const std::string head = start + std::string(c.header_bytes - start.size() - end.size(), 'p') + end;
    ASSERT_EQ(head.size(), c.header_bytes);
    ScriptedServer server(head + "ok");
    HttpArgs args;
    // Given, empty cookies keep the shared store out of the way, so received_cookies reflects only
    // this reply.
    args.send_cookies = "";
    const Bytes body = http_request(server.base() + "/h", args);
    // The body arrives whole even when the head is too long.
    EXPECT_EQ(text_from_bytes(body), "ok");
    if (c.fits) {
        EXPECT_EQ(args.response_headers, head);
        EXPECT_EQ(args.received_cookies, "a=1");
    } else {
        // A head that does not fit is reported as 5000 spaces, and its Set-Cookie line is not
        // read.
        EXPECT_EQ(args.response_headers, std::string(5000, ' '));
        EXPECT_EQ(args.received_cookies, "");
    }
}

// 4999 bytes plus the terminating zero is exactly 5000, the largest head kept; one more byte is
// too many.
INSTANTIATE_TEST_SUITE_P(Cases, ResponseHeaderSize,
                         ::testing::Values(HeaderSizeCase{"just_fits", 4999, true},
                                           HeaderSizeCase{"one_byte_too_many", 5000, false},
                                           HeaderSizeCase{"far_too_long", 9000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Cookies set by the response -----------------------------------------------------

struct SetCookieCase
{
    const char* name;
    std::vector<std::string> headers;
    // Given as nullopt, the shared cookie store is used; a given string, even an empty one, is
    // used instead.
    std::optional<std::string> send; // nullopt: not given
    // Whether the received cookies are merged into send_cookies.
    bool merge;
    // The name=value part of each exactly named Set-Cookie line, joined by "; " with attributes
    // and surrounding spaces dropped. When merging, this also holds the merged text.
    std::string received;
    // send_cookies after the call: the merged text when merging, otherwise the given text
    // unchanged.
    std::optional<std::string> send_after;
};

void PrintTo(const SetCookieCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetCookies : public ::testing::TestWithParam<SetCookieCase>
{
};

TEST_P(SetCookies, ReceivedAndMerged)
{
    const auto& c = GetParam();
    ScriptedServer server(http_reply("200 OK", c.headers, "x"));
    HttpArgs args;
    args.send_cookies = c.send;
    args.merge_cookies = c.merge;
    http_request(server.base() + "/set-cookie-table", args);
    EXPECT_EQ(args.received_cookies, c.received);
    EXPECT_EQ(args.send_cookies, c.send_after);
}

// In the merge rows, a=1 replaces the sent a=0 and c=3 follows, and c=deleted removes c. "a=1 ;
// Path" shows the space before ';' trimmed. Lower-case "set-cookie" and "Set-Cookies" are both
// ignored.
INSTANTIATE_TEST_SUITE_P(Cases, SetCookies,
                         ::testing::Values(SetCookieCase{"two_lines_with_and_without_attributes",
                                                         {"Set-Cookie: a=1; Path=/set-cookie-table; HttpOnly",
                                                          "Set-Cookie: b=2"},
                                                         "",
                                                         false,
                                                         "a=1; b=2",
                                                         ""},
                                           SetCookieCase{"none_set", {"X-Other: 1"}, "", false, "", ""},
                                           SetCookieCase{"header_name_must_match_exactly",
                                                         {"set-cookie: a=1; Path=/x", "Set-Cookies: b=2"},
                                                         "",
                                                         false,
                                                         "",
                                                         ""},
                                           SetCookieCase{"merged_with_what_was_sent",
                                                         {"Set-Cookie: a=1; Path=/set-cookie-table"},
                                                         "a=0; c=3",
                                                         true,
                                                         "a=1; c=3",
                                                         "a=1; c=3"},
                                           SetCookieCase{"not_merged_when_told_not_to",
                                                         {"Set-Cookie: a=1; Path=/set-cookie-table"},
                                                         "a=0; c=3",
                                                         false,
                                                         "a=1",
                                                         "a=0; c=3"},
                                           SetCookieCase{"deleted_cookie_leaves_the_merge",
                                                         {"Set-Cookie: c=deleted; Path=/set-cookie-table"},
                                                         "c=3; d=4",
                                                         true,
                                                         "d=4",
                                                         "d=4"},
                                           SetCookieCase{"empty_send_cookies_still_merge",
                                                         {"Set-Cookie: a=1 ; Path=/set-cookie-table"},
                                                         "",
                                                         true,
                                                         "a=1",
                                                         "a=1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CookieStore, SharedWhenCookiesAreNotGivenAndLeftAloneWhenTheyAre)
{
    // The paths keep these cookies away from every other test of this program.
    ScriptedServer server([](const std::string& request, int) {
        if (request.starts_with("GET /store/set ")) {
            return Reply{http_reply("200 OK", {"Set-Cookie: sid=s1; Path=/store"}, "set")};
        }
        if (request.starts_with("GET /store/own ")) {
            return Reply{http_reply("200 OK", {"Set-Cookie: own=o1; Path=/store"}, "own")};
        }
        return Reply{http_reply("200 OK", {}, "plain")};
    });
    // Returns the request's Cookie line without its CRLF, or an empty string when there is none.
    // at + 2 skips the line break before "Cookie:".
    const auto cookie_line = [&](std::size_t i) {
        const std::string r = server.requests().at(i);
        const std::size_t at = r.find("\r\nCookie: ");
        return at == std::string::npos ? std::string() : r.substr(at + 2, r.find("\r\n", at + 2) - at - 2);
    };

    // Neither call gives cookies, so sid=s1 from the first reply goes into the shared store and is
    // sent on the second.
    fetch_page(server.base() + "/store/set");
    fetch_page(server.base() + "/store/next");
    HttpArgs given;
    given.send_cookies = "";
    // Given cookies keep the store out: no Cookie line is sent, and own=o1 appears only in
    // received_cookies, never in later requests.
    http_request(server.base() + "/store/own", given); // neither sends nor keeps
    fetch_page(server.base() + "/store/last");
    read_picture(server.base() + "/store/pic.jpg");

    ASSERT_EQ(server.requests().size(), 5u);
    EXPECT_EQ(cookie_line(0), "");
    EXPECT_EQ(cookie_line(1), "Cookie: sid=s1");
    EXPECT_EQ(cookie_line(2), "");
    EXPECT_EQ(given.received_cookies, "own=o1");
    EXPECT_EQ(cookie_line(3), "Cookie: sid=s1");
    // read_picture sends the stored cookie too, and still only sid=s1.
    EXPECT_EQ(cookie_line(4), "Cookie: sid=s1");
}

// ---- Redirects -----------------------------------------------------------------------

TEST(Redirect, FollowedToTheFinalPage)
{
    ScriptedServer server([](const std::string& request, int) {
        if (request.starts_with("GET /old ")) {
            // The relative Location is resolved against the same server, giving the second
            // recorded request.
            return Reply{http_reply("302 Found", {"Location: /new?x=1"}, "moved")};
        }
        return Reply{http_reply("200 OK", {"X-Final: yes"}, "final page")};
    });
    HttpArgs args;
    EXPECT_EQ(text_from_bytes(http_request(server.base() + "/old", args)), "final page");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[1].starts_with("GET /new?x=1 HTTP/1.1\r\n"));
    // After following, response_headers describe the final page, not the 302.
    EXPECT_TRUE(args.response_headers.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(args.response_headers.find("X-Final: yes"), std::string::npos);
}

TEST(Redirect, NotFollowedWhenToldNotTo)
{
    ScriptedServer server(http_reply("302 Found", {"Location: /new"}, "moved"));
    HttpArgs args;
    args.no_redirect = true;
    // With no_redirect set, the 302 reply's own body and headers are returned and nothing further
    // is requested.
    EXPECT_EQ(text_from_bytes(http_request(server.base() + "/old", args)), "moved");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(args.response_headers.starts_with("HTTP/1.1 302 Found\r\n"));
}

TEST(Redirect, PictureReadFollowsToThePicture)
{
    ScriptedServer server([](const std::string& request, int) {
        if (request.starts_with("GET /old.jpg ")) {
            return Reply{http_reply("301 Moved Permanently", {"Location: /new.jpg"}, "moved")};
        }
        return Reply{http_reply("200 OK", {"Content-Type: image/gif"}, "GIF89a")};
    });
    const Bytes picture = read_picture(server.base() + "/old.jpg");
    EXPECT_EQ(std::string(picture.begin(), picture.end()), "GIF89a");
    ASSERT_EQ(server.requests().size(), 2u);
    // read_picture sends HTTP/1.0 with its own User-Agent and only Host, User-Agent and Accept: no
    // Referer and no Accept-Language.
    EXPECT_EQ(server.requests()[1],
              "GET /new.jpg HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                  "Accept: */*\r\n\r\n");
}

TEST(PictureRequest, GbkBytesAndSpacesEscaped)
{
    ScriptedServer server(http_reply("200 OK", {"Content-Type: image/gif"}, "GIF89a"));
    EXPECT_FALSE(read_picture(server.base() + "/img/\xCD\xBC 1.gif").empty());
    ASSERT_EQ(server.requests().size(), 1u);
    // Picture addresses escape GBK bytes and spaces the same upper-case %XX way as http_request.
    EXPECT_TRUE(server.requests()[0].starts_with("GET /img/%CD%BC%201.gif HTTP/1.0\r\n"));
}

TEST(Redirect, PostBecomesGetAfterSeeOther)
{
    ScriptedServer server([](const std::string& request, int) {
        if (request.starts_with("POST ")) {
            return Reply{http_reply("303 See Other", {"Location: /done"}, "")};
        }
        return Reply{http_reply("200 OK", {}, "done")};
    });
    HttpArgs args;
    args.method = 1;
    args.post_text = "a=1";
    EXPECT_EQ(text_from_bytes(http_request(server.base() + "/form", args)), "done");
    ASSERT_EQ(server.requests().size(), 2u);
    // After a 303 the follow-up request is a GET, even though the first request was a POST.
    EXPECT_TRUE(server.requests()[1].starts_with("GET /done HTTP/1.1\r\n"));
}

} // namespace
} // namespace qv
