#include "common/http.h"

#include "common/context.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/locations.h"
#include "common/platform.h"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace qv {
namespace {

constexpr std::string_view kPageAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr const char* kPictureAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::array<const char*, 8> kMethodNames = {"GET",     "POST",   "HEAD",  "PUT",
                                                     "OPTIONS", "DELETE", "TRACE", "CONNECT"};
// The response headers must fit a 5000-byte buffer together with a terminating zero.
constexpr std::size_t kResponseHeaderBuffer = 5000;
constexpr long kMaxRedirects = 20;
constexpr std::size_t kMaxBodyBytes = 64u << 20;
constexpr std::chrono::milliseconds kMaxRequestTime{180000};
// Where the system's certificate bundle lives when the library does not say.
constexpr const char* kFallbackCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// libcurl's global set-up, and the one cookie store every request of the program
// shares, as the system's store did for the original transport. Requests may run on
// any thread, so the store is guarded by the share's locks.
class CurlRuntime final
{
public:
    static CurlRuntime& get()
    {
        static CurlRuntime runtime;
        return runtime;
    }

    CURLSH* cookie_store() const { return share_; }

    CurlRuntime(const CurlRuntime&) = delete;
    CurlRuntime& operator=(const CurlRuntime&) = delete;

private:
    CurlRuntime()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        if (share_ != nullptr) {
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlRuntime::lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlRuntime::unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
    }

    ~CurlRuntime()
    {
        if (share_ != nullptr) {
            curl_share_cleanup(share_);
        }
    }

    static std::size_t slot(curl_lock_data data)
    {
        const auto i = static_cast<std::size_t>(data);
        return i < kSlots ? i : 0;
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<CurlRuntime*>(self)->locks_[slot(data)].lock();
    }

    static void unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<CurlRuntime*>(self)->locks_[slot(data)].unlock();
    }

    static constexpr std::size_t kSlots = static_cast<std::size_t>(CURL_LOCK_DATA_LAST);
    std::array<std::mutex, kSlots> locks_;
    CURLSH* share_ = nullptr;
};

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// What one transfer collects, the clock of its stall guard, and why it was ended early.
struct Transfer
{
    Bytes body;
    std::string header_block; // the latest response's status line and headers
    bool header_complete = false;
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    curl_off_t last_counted = -1;
    std::chrono::milliseconds stall{0};
    const StopRequested* stop = nullptr;
    bool cancelled = false;
    bool stalled = false;
    std::array<char, CURL_ERROR_SIZE> error_text{};
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Returning less than was offered ends the transfer: no page or picture of the site
    // comes near this, and an endless body must not take the memory.
    if (t.body.size() + n > kMaxBodyBytes) {
        return 0;
    }
    t.body.insert(t.body.end(), data, data + n);
    t.last_activity = std::chrono::steady_clock::now();
    return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    t.last_activity = std::chrono::steady_clock::now();
    // Every response of a redirect chain (and any interim 1xx) starts a new block;
    // only the last one is reported. Trailers after a chunked body are not headers.
    if (line.starts_with("HTTP/")) {
        t.header_block.clear();
        t.header_complete = false;
    } else if (t.header_complete) {
        return n;
    }
    t.header_block.append(line);
    if (line == "\r\n" || line == "\n") {
        t.header_complete = true;
    }
    return n;
}

// Ends a transfer that its caller gave up on, or that has moved no byte for the stall
// time, whatever its phase. libcurl calls this at least once a second even while
// nothing moves; perform() also looks at the stop between its short waits.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto& t = *static_cast<Transfer*>(user);
    if (t.stop != nullptr && *t.stop && (*t.stop)()) {
        t.cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (dlnow + ulnow != t.last_counted) {
        t.last_counted = dlnow + ulnow;
        t.last_activity = now;
        return 0;
    }
    if (now - t.last_activity >= t.stall) {
        t.stalled = true;
        return 1;
    }
    return 0;
}

// libcurl's CA file setting replaces the system bundle, so an extra authority is
// trusted by handing over both together.
void trust_extra_authority(CURL* h, const std::string& extra_path)
{
    if (extra_path.empty()) {
        return;
    }
    const GbkText extra = read_native_file(extra_path).value_or(GbkText());
    if (extra.empty()) {
        return;
    }
    char* built_in = nullptr;
    const bool known = curl_easy_getinfo(h, CURLINFO_CAINFO, &built_in) == CURLE_OK && built_in != nullptr;
    GbkText bundle = read_native_file(known ? built_in : kFallbackCaBundle).value_or(GbkText());
    bundle += "\n";
    bundle += extra;
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
}

// Spaces, control bytes and the bytes of Chinese text pasted into an address go out
// escaped, as browsers send them, in the request line and in the Referer alike: libcurl
// refuses the first two, servers misread raw GBK, and a line break must never start a
// header of its own. Printable ASCII, "%" included, goes out as it is.
std::string escape_unsafe_bytes(std::string_view address)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

bool is_valid_url(const std::string& url)
{
    CURLU* u = curl_url();
    if (u == nullptr) {
        return false;
    }
    const bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK;
    curl_url_cleanup(u);
    return ok;
}

bool starts_with_https(std::string_view address)
{
    return ascii_lower(left_part(address, 8)) == "https://";
}

// Settings shared by the page request and the picture read.
void set_up_transfer(CURL* h, Transfer& t, const std::string& url, bool https,
                     const TransferSettings& settings)
{
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https page never continues over plain http.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    trust_extra_authority(h, settings.extra_ca_file);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.error_text.data());

    t.stall = settings.stall_timeout;
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    // A server that trickles bytes never stalls; the whole request still has an end.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(kMaxRequestTime.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
}

void use_cookie_store(CURL* h)
{
    if (CURLSH* store = CurlRuntime::get().cookie_store()) {
        curl_easy_setopt(h, CURLOPT_SHARE, store);
    }
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // turns the cookie engine on
}

void use_proxy(CURL* h, const GbkText& proxy)
{
    // An empty proxy also keeps http_proxy and friends from the environment out.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
}

// A transfer handle for the address, set up for `t` and the proxy; empty when libcurl
// cannot make one or refuses the address, and `refusal` then says which.
EasyHandle open_transfer(const std::string& url, bool https, const GbkText& proxy, Transfer& t,
                         const TransferSettings& settings, FetchOutcome& refusal)
{
    CurlRuntime::get();
    EasyHandle handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        refusal = FetchOutcome{FetchError::Other, 0, "no transfer handle"};
        return EasyHandle(nullptr, &curl_easy_cleanup);
    }
    if (!is_valid_url(url)) {
        refusal = FetchOutcome{FetchError::BadAddress, 0, "malformed address: " + url};
        return EasyHandle(nullptr, &curl_easy_cleanup);
    }
    set_up_transfer(handle.get(), t, url, https, settings);
    use_proxy(handle.get(), proxy);
    return handle;
}

// curl_easy_perform, looking at the caller's stop between waits of at most 50 ms: a
// cancelled transfer closes its connection at once instead of at libcurl's next
// progress call (up to a second later), so the program's next request never finds the
// site still answering one it gave up on.
CURLcode perform(CURL* h, Transfer& t)
{
    using MultiHandle = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;
    const MultiHandle multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
        return curl_easy_perform(h);
    }
    constexpr int kStopCheckMs = 50;
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        // Also before the first step: a transfer cancelled before it began sends nothing.
        if (t.stop != nullptr && *t.stop && (*t.stop)()) {
            t.cancelled = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, kStopCheckMs, nullptr);
    }
    // Taken out before the multi handle goes: its connection closes with it.
    curl_multi_remove_handle(multi.get(), h);
    return code;
}

// How a performed transfer ended. A 2xx answer is a success here; whether its body is
// worth having is for the caller.
FetchOutcome outcome_of(CURL* h, CURLcode code, const Transfer& t)
{
    FetchOutcome outcome;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.http_status);
    if (code == CURLE_OK) {
        if (outcome.http_status < 200 || outcome.http_status > 299) {
            outcome.error = FetchError::HttpStatus;
            outcome.detail = "HTTP status " + std::to_string(outcome.http_status);
        }
        return outcome;
    }
    outcome.detail = t.error_text[0] != '\0' ? std::string(t.error_text.data()) : curl_easy_strerror(code);
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        outcome.error = t.cancelled ? FetchError::Cancelled
                        : t.stalled ? FetchError::TimedOut
                                    : FetchError::Other;
        if (t.stalled && !t.cancelled) {
            outcome.detail = "no byte moved for " + std::to_string(t.stall.count()) + " ms";
        }
        break;
    case CURLE_COULDNT_CONNECT: {
        long os_error = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error);
        outcome.error = os_error == ECONNREFUSED ? FetchError::ConnectionRefused
                        : os_error == ETIMEDOUT  ? FetchError::TimedOut
                                                 : FetchError::Unreachable;
        break;
    }
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        outcome.error = FetchError::HostNotFound;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        outcome.error = FetchError::TimedOut;
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
        outcome.error = FetchError::TlsFailure;
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        outcome.error = FetchError::ConnectionLost;
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        outcome.error = FetchError::BadAddress;
        break;
    default:
        outcome.error = FetchError::Other;
        break;
    }
    return outcome;
}

void append_line(curl_slist*& list, const std::string& line)
{
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) {
        list = grown;
    }
}

// The completed header text as libcurl's list, in the same order. libcurl drops a
// line whose value is empty; the "Name;" form keeps it. The trailing "Name:" entries
// stop libcurl's own Accept, Expect, Content-Type and proxy headers; a line of the
// text with that name still goes out.
curl_slist* header_list(std::string_view header_text)
{
    curl_slist* list = nullptr;
    for (const GbkText& line : split_text(header_text, "\r\n")) {
        if (line.empty()) {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0 &&
            line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
            append_line(list, line.substr(0, colon) + ";");
        } else {
            append_line(list, line);
        }
    }
    for (const char* own : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) {
        append_line(list, own);
    }
    return list;
}

// The agent: the header text's User-Agent value when it has one.
GbkText agent_for(const GbkText& header_text)
{
    if (find_text(header_text, "User-Agent:", 1, true) == -1) {
        return GbkText(kPageAgent);
    }
    GbkText agent = trim_spaces(cut_between(header_text + "\r\n", "User-Agent:", "\r\n"));
    if (agent.empty()) {
        const long colon = find_text(header_text, ":");
        agent = trim_spaces(drop_first(header_text, colon));
    }
    // A header value never spans lines.
    agent = agent.substr(0, agent.find_first_of("\r\n"));
    return agent;
}

void complete_header_text(GbkText& text, std::string_view address, int method,
                          const std::optional<GbkText>& cookies)
{
    if (text.empty()) {
        text = "Accept: */*";
    } else if (!contains(text, "Accept:")) {
        text += "\r\nAccept: */*";
    }
    if (!contains(text, "Referer:")) {
        text += "\r\nReferer: ";
        text += escape_unsafe_bytes(address);
    }
    if (!contains(text, "Accept-Language:")) {
        text += "\r\nAccept-Language: zh-cn";
    }
    if (method == 1 && !contains(text, "Content-Type:")) {
        text += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    if (cookies && !cookies->empty()) {
        text += contains(*cookies, "Cookie:") ? "\r\n" : "\r\nCookie: ";
        text += *cookies;
    }
}

// Cookies set by the response: the name and value of each Set-Cookie line, in order.
GbkText cookies_set_by(std::string_view response_headers)
{
    GbkText cookies;
    for (const GbkText& line : split_text(response_headers, "\r\n")) {
        if (text_before(line, ": ") != "Set-Cookie") {
            continue;
        }
        if (!contains(line, ";")) {
            cookies += trim_spaces(replace_all(line, "Set-Cookie:", "", true));
        } else {
            cookies += trim_spaces(cut_between(line, "Set-Cookie:", ";"));
        }
        cookies += "; ";
    }
    return drop_last(cookies, 2);
}

std::string charset_in(std::string_view lower_text)
{
    const std::size_t at = lower_text.find("charset");
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t i = at + 7;
    const auto skip = [&](std::string_view chars) {
        while (i < lower_text.size() && chars.find(lower_text[i]) != std::string_view::npos) {
            ++i;
        }
    };
    skip(" \t");
    if (i >= lower_text.size() || lower_text[i] != '=') {
        return {};
    }
    ++i;
    skip(" \t\"'");
    const std::size_t begin = i;
    while (i < lower_text.size()) {
        const char c = lower_text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
              c == ':')) {
            break;
        }
        ++i;
    }
    return std::string(lower_text.substr(begin, i - begin));
}

// How near the start of a page a <meta> charset is looked for.
constexpr std::size_t kCharsetScan = 2048;

bool declares_utf8(std::string_view content_type, std::string_view body)
{
    const auto utf8 = [](const std::string& label) { return label == "utf-8" || label == "utf8"; };
    if (const std::string label = charset_in(ascii_lower(content_type)); !label.empty()) {
        return utf8(label);
    }
    const GbkText head = ascii_lower(body.substr(0, kCharsetScan));
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const std::size_t end = head.find('>', at);
        const std::size_t length = end == std::string::npos ? std::string::npos : end - at;
        const std::string label = charset_in(std::string_view(head).substr(at, length));
        if (!label.empty()) {
            return utf8(label);
        }
    }
    return false;
}

struct PageResult
{
    Bytes body;
    std::string content_type;
    FetchOutcome outcome;
};

PageResult request(std::string_view address, HttpArgs& args, const FetchControl& control)
{
    const int method = args.method < 0 || args.method > 7 ? 0 : args.method;
    const bool https = starts_with_https(address);
    const GbkText agent = agent_for(args.headers);

    // "http:///x" names no server; libcurl would take "x" for one.
    if (host_of(address, false).empty()) {
        return {};
    }
    // Port 0 stands for the scheme's own, which the address then leaves out.
    const int port = port_of(address);
    const int usual_port = https ? 443 : 80;
    const GbkText port_part = port == 0 || port == usual_port ? GbkText() : ":" + format_integer(port);
    const std::string url = escape_unsafe_bytes((https ? "https://" : "http://") + host_of(address, false) +
                                                port_part + path_of(address));

    Transfer t;
    t.stop = &control.stop;
    PageResult result;
    const EasyHandle handle = open_transfer(url, https, args.proxy, t, control.settings, result.outcome);
    if (!handle) {
        return result;
    }
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, args.no_redirect ? 0L : 1L);
    if (!args.send_cookies) {
        use_cookie_store(h);
    }

    complete_header_text(args.headers, address, method, args.send_cookies);
    const HeaderList headers(header_list(args.headers), &curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    if (method != 0 && args.post_bytes.empty()) {
        args.post_bytes = bytes_from_text(args.post_text);
    }
    static constexpr char kNoBody[] = "";
    if (method == 0) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == 2) {
        // A HEAD answer has no body to wait for, so none is sent either.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(args.post_bytes.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS,
                         args.post_bytes.empty() ? kNoBody
                                                 : reinterpret_cast<const char*>(args.post_bytes.data()));
        if (method != 1) {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, kMethodNames[static_cast<std::size_t>(method)]);
        }
    }

    // The body holds whatever arrived, also before a failure.
    const CURLcode code = perform(h, t);
    result.outcome = outcome_of(h, code, t);
    result.body = std::move(t.body);
    const char* content_type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr) {
        result.content_type = content_type;
    }

    if (t.header_complete && t.header_block.size() < kResponseHeaderBuffer) {
        args.response_headers = t.header_block;
    } else {
        args.response_headers = GbkText(kResponseHeaderBuffer, ' ');
    }
    args.received_cookies = cookies_set_by(args.response_headers);
    if (args.merge_cookies && args.send_cookies) {
        args.received_cookies = merge_cookies(*args.send_cookies, args.received_cookies);
    }
    return result;
}

} // namespace

TransferSettings current_transfer_settings()
{
    // Read on the thread that starts a transfer, so that a worker never reads the
    // context or the environment while the window thread may change them.
    TransferSettings settings;
    settings.connect_timeout = core_context().connect_timeout;
    settings.stall_timeout = core_context().stall_timeout;
    settings.extra_ca_file = platform::to_utf8(current_locations().extra_ca_file);
    return settings;
}

Bytes http_request(std::string_view address, HttpArgs& args)
{
    return request(address, args, FetchControl{}).body;
}

Bytes http_request(std::string_view address)
{
    HttpArgs args;
    return http_request(address, args);
}

GbkText fetch_page(std::string_view address)
{
    return fetch_page_outcome(address).text;
}

PageOutcome fetch_page_outcome(std::string_view address, const FetchControl& control)
{
    HttpArgs args;
    PageResult page = request(address, args, control);
    PageOutcome result;
    static_cast<FetchOutcome&>(result) = std::move(page.outcome);
    GbkText text = text_from_bytes(page.body);
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        result.text = utf8_to_gbk(std::string_view(text).substr(kByteOrderMark.size()));
    } else if (declares_utf8(page.content_type, text)) {
        // Every marker and box of the program reads GBK, so a UTF-8 page is converted.
        result.text = utf8_to_gbk(text);
    } else {
        result.text = std::move(text);
    }
    // A page that is nothing but a zero byte is as empty as one without a body.
    if (result.ok() && result.text.empty()) {
        result.error = FetchError::EmptyBody;
        result.detail = "empty body";
    }
    return result;
}

Bytes read_picture(std::string_view address)
{
    return read_picture_outcome(address).bytes;
}

PictureOutcome read_picture_outcome(std::string_view address, const FetchControl& control)
{
    const std::string url = escape_unsafe_bytes(address);
    Transfer t;
    t.stop = &control.stop;
    PictureOutcome result;
    const EasyHandle handle = open_transfer(url, starts_with_https(address), "", t, control.settings, result);
    if (!handle) {
        return result;
    }
    CURL* h = handle.get();
    use_cookie_store(h);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // Servers that speak only HTTP/1.1 and h2 refuse a TLS hello offering just
    // "http/1.0"; without the offer they answer HTTP/1.0 as usual.
    curl_easy_setopt(h, CURLOPT_SSL_ENABLE_ALPN, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kPictureAgent);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    const HeaderList headers(header_list("Accept: */*"), &curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = perform(h, t);
    static_cast<FetchOutcome&>(result) = outcome_of(h, code, t);
    // An error page, or a picture cut short, is no picture; callers would write it
    // into a picture file.
    if (!result.ok()) {
        return result;
    }
    result.bytes = std::move(t.body);
    if (result.bytes.empty()) {
        result.error = FetchError::EmptyBody;
        result.detail = "empty body";
    }
    return result;
}

GbkText describe_failure(const FetchOutcome& outcome, std::string_view what)
{
    const GbkText subject(what);
    const auto gbk = [](std::string_view utf8) { return utf8_to_gbk(utf8); };
    switch (outcome.error) {
    case FetchError::None:
        return {};
    case FetchError::ConnectionRefused:
        return gbk("无法连接到") + subject + gbk("所在的服务器（连接被拒绝），请检查网络或地址");
    case FetchError::Unreachable:
        return gbk("无法连接到") + subject + gbk("所在的服务器（网络不可达），请检查网络连接");
    case FetchError::HostNotFound:
        return gbk("找不到") + subject + gbk("所在的服务器（域名无法解析），请检查网络或地址");
    case FetchError::TimedOut:
        return subject + gbk("所在的服务器长时间没有响应（超时），请检查网络后重试");
    case FetchError::TlsFailure:
        return gbk("无法与") + subject +
               gbk("所在的服务器建立安全连接（证书无效或不受信任），请检查证书和系统时间");
    case FetchError::ConnectionLost:
        return gbk("读取") + subject + gbk("时连接中断，请检查网络后重试");
    case FetchError::HttpStatus:
        return subject + gbk("所在的服务器返回了错误（HTTP ") + format_integer(outcome.http_status) +
               gbk("），请检查地址或稍后重试");
    case FetchError::EmptyBody:
        return subject + gbk("所在的服务器没有返回任何内容，请检查地址或稍后重试");
    case FetchError::BadAddress:
        return subject + gbk("的地址无效，请检查地址");
    case FetchError::Cancelled:
        return gbk("已取消读取") + subject;
    case FetchError::Other:
        break;
    }
    return gbk("读取") + subject + gbk("失败，请检查网络或地址");
}

namespace {

// Where the host (with its port) lies in an address: after "http://" or "https://" at
// the start, in any case (without one the address is taken as http), up to the first
// '/', '?' or '#'. None of those can be the second byte of a GBK character, so a byte
// search finds them.
struct HostPlace
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

HostPlace host_place(std::string_view address)
{
    const GbkText head = ascii_lower(left_part(address, 8));
    HostPlace place;
    place.begin = head.starts_with("https://") ? 8 : head.starts_with("http://") ? 7 : 0;
    place.end = address.find_first_of("/?#", place.begin);
    if (place.end == std::string_view::npos) {
        place.end = address.size();
    }
    return place;
}

// The colon before the port: the last one, unless it lies inside an IPv6 literal
// ("[::1]"). npos without a port.
std::size_t port_colon(std::string_view host)
{
    const std::size_t colon = host.rfind(':');
    const std::size_t bracket = host.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
        return std::string_view::npos;
    }
    return colon;
}

} // namespace

GbkText host_of(std::string_view address, bool keep_port)
{
    const HostPlace place = host_place(address);
    std::string_view host = address.substr(place.begin, place.end - place.begin);
    if (!keep_port) {
        host = host.substr(0, port_colon(host));
    }
    return ascii_lower(host);
}

int port_of(std::string_view address)
{
    const GbkText host = host_of(address, true);
    const std::size_t colon = port_colon(host);
    const std::string_view digits =
        colon == std::string_view::npos ? std::string_view() : std::string_view(host).substr(colon + 1);
    if (digits.empty()) {
        return ascii_lower(left_part(address, 5)) == "https" ? 443 : 80;
    }
    // Anything but a number a port can have is no port: -1, which no connection takes.
    int port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        port = port * 10 + (c - '0');
        if (port > 65535) {
            return -1;
        }
    }
    return port;
}

GbkText path_of(std::string_view address)
{
    const std::string_view rest = address.substr(host_place(address).end);
    if (rest.starts_with('/')) {
        return GbkText(rest);
    }
    // A query or a fragment right after the host still asks for the root.
    return "/" + GbkText(rest);
}

GbkText text_before(std::string_view text, std::string_view marker, long start, bool ignore_case)
{
    const long at = find_text(text, marker, start <= 0 ? 1 : start, ignore_case);
    if (at == -1) {
        return {};
    }
    return left_part(text, at - 1);
}

GbkText merge_cookies(GbkText& send_cookies, GbkText& received_cookies)
{
    send_cookies = remove_spaces(send_cookies);
    received_cookies = remove_spaces(received_cookies);
    const std::vector<GbkText> old_items = split_text(send_cookies, ";");
    std::vector<GbkText> items = split_text(received_cookies, ";");
    for (const GbkText& old_item : old_items) {
        if (!has_cookie_name(items, cookie_name(old_item))) {
            items.push_back(old_item);
        }
    }
    GbkText joined;
    for (const GbkText& item : items) {
        if (right_part(item, 8) != "=deleted") {
            joined += item;
            joined += "; ";
        }
    }
    send_cookies = join_unique(drop_last(joined, 2), "; ");
    return send_cookies;
}

GbkText cookie_name(std::string_view item)
{
    const long equals = find_text(item, "=");
    return trim_spaces(equals == -1 ? item : left_part(item, equals - 1));
}

bool has_cookie_name(const std::vector<GbkText>& items, std::string_view name)
{
    for (const GbkText& item : items) {
        if (cookie_name(item) == name) {
            return true;
        }
    }
    return false;
}

GbkText join_unique(std::string_view text, std::string_view separator)
{
    std::vector<GbkText> taken;
    GbkText result;
    for (const GbkText& item : split_text(text, separator)) {
        if (find_item(taken, item) == -1) {
            taken.push_back(item);
            result += item;
            result += separator;
        }
    }
    return drop_last(result, static_cast<long>(separator.size()));
}

long find_item(const std::vector<GbkText>& items, std::string_view text)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            return static_cast<long>(i) + 1;
        }
    }
    return -1;
}

} // namespace qv
