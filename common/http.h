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
#include <functional>
#include <optional>
#include <string>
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
// byte, by default (core_context() holds the ones in use).
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{20000};
inline constexpr std::chrono::milliseconds kDefaultStallTimeout{30000};

// ---- Fetches that say what went wrong ---------------------------------------------

enum class FetchError {
    None,
    ConnectionRefused, // the server's machine answered, but nothing listens there
    Unreachable,       // no route to the server: the network is down or the address is wrong
    HostNotFound,      // the host name does not resolve
    TimedOut,          // no connection, or no byte for the stall time
    TlsFailure,        // the secure connection failed, usually its certificate
    ConnectionLost,    // the server hung up before the answer was complete
    HttpStatus,        // the server answered with a status outside 2xx
    EmptyBody,         // a 2xx answer without any content
    BadAddress,        // the address cannot be requested at all
    Cancelled,         // ended by the caller
    Other,
};

// How a fetch ended. `http_status` is the final response's status, 0 when none came;
// `detail` is the transport's own explanation, for logs, never for the user.
struct FetchOutcome
{
    FetchError error = FetchError::None;
    long http_status = 0;
    std::string detail;
    bool ok() const { return error == FetchError::None; }
};

// The page text as fetch_page gives it (also the body of an error status, and what
// arrived before a failure), and how the fetch ended.
struct PageOutcome : FetchOutcome
{
    GbkText text;
};

// The picture bytes as read_picture gives them (empty unless the read succeeded), and
// how the read ended.
struct PictureOutcome : FetchOutcome
{
    Bytes bytes;
};

// What a transfer takes from the program's settings. It is taken on the thread that
// asks for the transfer, so a worker never reads the environment while the window
// thread changes it (loading the web engine does).
struct TransferSettings
{
    std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
    std::chrono::milliseconds stall_timeout = kDefaultStallTimeout;
    // A PEM file trusted beside the system's authorities ($QUORVIX_EXTRA_CA_FILE).
    std::string extra_ca_file;
};
TransferSettings current_transfer_settings();

// Asked several times a second while a transfer runs, and at least once a second while
// it waits; answering true ends the transfer with FetchError::Cancelled.
using StopRequested = std::function<bool()>;

struct FetchControl
{
    // Taken where the control is made.
    TransferSettings settings = current_transfer_settings();
    // Empty: the transfer runs to its end.
    StopRequested stop;
};

// fetch_page and read_picture, sending the same bytes, with the outcome.
PageOutcome fetch_page_outcome(std::string_view address, const FetchControl& control = {});
PictureOutcome read_picture_outcome(std::string_view address, const FetchControl& control = {});

// The user's message for a failed fetch: what failed, why, and where to look (network,
// address, certificate). `what` names the thing fetched, in GBK ("商品页面"). Empty for
// a fetch that succeeded.
GbkText describe_failure(const FetchOutcome& outcome, std::string_view what);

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
