#pragma once
// The program's HTTP client for web pages, and the plain picture read.
//
// Requests go out exactly as built here: the method, the path with its query, the
// protocol version, the agent and the completed header lines in their order, with no
// header of the transport's own beyond Host (and Content-Length for a body). Bodies
// come back exactly as received. TLS certificates are always verified; an extra
// certificate authority can be trusted beside the system's through the environment
// variable QUORVIX_EXTRA_CA_FILE (a PEM file), which is how the tests reach their
// local HTTPS servers.

#include "common/text.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace qv {

// The optional arguments of http_request. Fields marked out receive results; in/out
// fields are read and written back.
struct HttpArgs
{
    // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; any
    // other number is taken as GET.
    int method = 0;
    // The request body as text, used when post_bytes is empty.
    GbkText post_text;
    // in/out. Cookie text to send. Giving it at all, even empty, keeps the program's
    // cookie store out of the request and turns merging on; nullopt means not given.
    std::optional<GbkText> send_cookies;
    // out. The cookies the response set, or the merged cookie text.
    GbkText received_cookies;
    // in/out. Extra request header lines ("Name: value" joined by "\r\n"); receives
    // the complete header text that was sent.
    GbkText headers;
    // out. The raw headers of the final response, or 5000 spaces when there was no
    // response or its headers need 5000 bytes or more.
    GbkText response_headers;
    bool no_redirect = false;
    // in/out. The request body as bytes; when empty and the method is not GET, it is
    // set from post_text.
    Bytes post_bytes;
    // "host:port" of an HTTP proxy; empty means a direct connection.
    GbkText proxy;
    bool merge_cookies = true;
};

// Sends one request and returns the response body (also for error statuses); what
// was read before a failure, often nothing; empty bytes when no request could be
// set up at all, in which case the out arguments are left untouched.
Bytes http_request(std::string_view address, HttpArgs& args);
Bytes http_request(std::string_view address);

// GET of a page with every option left out; the body up to its first zero byte as
// text. A page that declares UTF-8 (Content-Type header, byte order mark, or a
// <meta> charset near its start) is converted to GBK; anything else passes as is.
GbkText fetch_page(std::string_view address);

// The picture read: an HTTP/1.0 GET with "Accept: */*" and an old browser's agent,
// redirects followed. The body bytes of a 2xx answer; empty bytes for any failure,
// an error status included.
Bytes read_picture(std::string_view address);

// How long a request may take to connect, and how long it may go without moving a
// byte, before it ends with the failure result. Defaults 20 s and 30 s.
void set_http_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall);
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{20000};
inline constexpr std::chrono::milliseconds kDefaultStallTimeout{30000};

// The host in lower case, with ":port" when keep_port is set and the address has one.
// The host runs from after the scheme to the first '/', '?' or '#'; an address that
// does not begin with "http://" or "https://" is taken as http. "[::1]" keeps its colons.
GbkText host_of(std::string_view address, bool keep_port);
// The explicit port, else 443 for https and 80 for anything else; -1 when the text after
// the colon is not a number from 0 to 65535.
int port_of(std::string_view address);
// The path with its query, beginning with "/" ("http://a.com?x=1" asks for "/?x=1").
GbkText path_of(std::string_view address);

// The text before the first occurrence of marker at or after start (below 1 counts
// as 1), or empty when the marker does not occur.
GbkText text_before(std::string_view text, std::string_view marker, long start = 1, bool ignore_case = false);

// Merges the cookies a response set into those that were sent: a received cookie
// replaces a sent one of the same name, "=deleted" items go, repeats go, and every
// space goes (also from both arguments, which are written back). Returns the result,
// which is also stored into send_cookies.
GbkText merge_cookies(GbkText& send_cookies, GbkText& received_cookies);

// The text left of the first "=" (the whole item without one), trimmed.
GbkText cookie_name(std::string_view item);
bool has_cookie_name(const std::vector<GbkText>& items, std::string_view name);

// The text split at separator with repeated items dropped (the first one stays),
// joined again.
GbkText join_unique(std::string_view text, std::string_view separator);

// 1-based index of the first item equal to text, or -1.
long find_item(const std::vector<GbkText>& items, std::string_view text);

} // namespace qv
