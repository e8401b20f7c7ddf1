/*
 * A one-thread HTTP server on a loopback port, used by the tests: run accepts one connection at a
 * time, serve reads a whole request (headers plus any Content-Length body), records it under the
 * mutex, and sends whatever the Responder returns, optionally holding the connection until the
 * client hangs up. Every wait polls in 50 ms steps and checks stop_, so the destructor's
 * stop-then-join sequence ends the thread promptly. The file also starts Python helpers (a TLS
 * front and a shop site) that share a test CA made once per process by a shell script in a
 * temporary folder. ScopedEnv and ScopedTimeouts change an environment variable or the core
 * timeouts for one scope.
 */
#include "test_http_server.h"

#include "common/http.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so each helper inherits the test's environment.
extern char** environ;

namespace qv::test {
namespace {

// How long a held connection is kept at most, so that a broken client cannot keep a
// test alive for ever.
constexpr auto kHoldLimit = std::chrono::seconds(60);
// Poll period: the longest time any loop here takes to notice stop_.
constexpr int kPollMs = 50;

// Case-insensitive search for a header line that follows a CRLF, so the request line itself never
// matches; 17 is the length of "\r\ncontent-length:". Example: "POST / HTTP/1.1\r\nContent-Length:
// 5\r\n" gives 5; no header gives 0.
std::size_t content_length(const std::string& head)
{
    std::string lower = head;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}

// Returns true once poll reports an event, including a hang-up, which the caller's recv then sees
// as 0; false when stop is set or the deadline passes.
bool wait_readable(int fd, const std::atomic<bool>& stop, std::chrono::steady_clock::time_point deadline)
{
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) > 0) {
            return true;
        }
    }
    return false;
}

void send_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would kill the test process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Any send error ends the attempt silently; the client sees a short reply.
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

// Always appends Content-Length and Connection: close after the caller's headers. Example: ("200
// OK", {}, "hi") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi".
std::string http_reply(std::string_view status, const std::vector<std::string>& headers,
                       std::string_view body)
{
    std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
    for (const std::string& h : headers) {
        out += h + "\r\n";
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

// Every request gets the same bytes and the connection is never held.
ScriptedServer::ScriptedServer(std::string reply)
    : ScriptedServer([reply = std::move(reply)](const std::string&, int) { return Reply{reply}; })
{
}

ScriptedServer::ScriptedServer(Responder respond) : respond_(std::move(respond))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the kernel pick a free port, which getsockname then reports.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("test server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, once listener_ and port_ are set, so the thread never sees a half-built
    // server.
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
    // The flag must be set before join, since run and serve only return after they see it; the
    // listener is closed after join so the thread never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string ScriptedServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> ScriptedServer::requests() const
{
    // The server thread appends to requests_, so the copy is taken under the mutex.
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedServer::run()
{
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // A second client waits in the listen backlog until this connection has been served
            // and closed.
            serve(fd);
            ::close(fd);
        }
    }
}

void ScriptedServer::serve(int fd)
{
    // One 10 s deadline covers reading the whole request.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string request;
    std::size_t wanted = std::string::npos;
    // wanted stays npos until the blank line is seen; then it becomes header length plus body.
    // Example: blank line at offset 40 and Content-Length 5 give 40+4+5 = 49 bytes.
    while (wanted == std::string::npos || request.size() < wanted) {
        // A client that closes, stalls or is stopped before the request is complete is neither
        // recorded nor answered.
        if (!wait_readable(fd, stop_, deadline)) {
            return;
        }
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return;
        }
        request.append(buf, static_cast<std::size_t>(n));
        const std::size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
            wanted = end + 4 + content_length(request.substr(0, end + 2));
        }
    }
    int index = 0;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        // Zero-based position of this request, passed to the responder so a script can answer
        // successive requests differently.
        index = static_cast<int>(requests_.size()) - 1;
    }
    // Called outside the lock, so a responder may call requests() without deadlocking.
    const Reply reply = respond_(request, index);
    send_all(fd, reply.bytes);
    if (!reply.hang) {
        return;
    }
    // Hold the connection without a byte; the client's close shows as end of file.
    const auto hold_until = std::chrono::steady_clock::now() + kHoldLimit;
    // Client bytes are read and discarded; recv returning 0 or an error means the client hung up,
    // while the hold limit or stop_ ends the wait without setting the flag.
    while (wait_readable(fd, stop_, hold_until)) {
        char buf[256];
        if (::recv(fd, buf, sizeof buf, 0) <= 0) {
            client_gave_up_ = true;
            return;
        }
    }
}

std::filesystem::path support_dir()
{
    // A non-empty QUORVIX_TEST_SUPPORT wins; otherwise the path is taken from where this source
    // file sat at compile time.
    if (const char* dir = std::getenv("QUORVIX_TEST_SUPPORT"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "support";
}

namespace {

// Owns a fresh mkdtemp folder filled by make_test_ca.sh; construction throws if either step fails,
// and the destructor deletes the folder, ignoring errors.
class TestCaFolder final
{
public:
    TestCaFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvix-test-ca-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the test CA");
        }
        ca_.dir = pattern;
        // Both paths are wrapped in single quotes for the shell.
        const std::string command =
            "bash '" + (support_dir() / "make_test_ca.sh").string() + "' '" + ca_.dir.string() + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("make_test_ca.sh failed");
        }
    }
    ~TestCaFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(ca_.dir, ignored);
    }
    TestCaFolder(const TestCaFolder&) = delete;
    TestCaFolder& operator=(const TestCaFolder&) = delete;

    const TestCa& ca() const { return ca_; }

private:
    TestCa ca_;
};

} // namespace

const TestCa& test_ca()
{
    // Function-local static: the CA is made on the first call only and removed at program exit.
    static const TestCaFolder folder;
    return folder.ca();
}

namespace {

// Starts `python3 <args>` with pipes on its standard input and output and reads the
// first `lines` lines it prints (its ports). Closing `stdin_fd` ends such a helper.
std::vector<std::string> spawn_helper(std::vector<std::string> args, std::size_t lines, pid_t& pid,
                                      int& stdin_fd)
{
    int to_child[2];
    int from_child[2];
    // Both pipes are close-on-exec so the child keeps only the ends that dup2 places on its stdin
    // and stdout.
    if (::pipe2(to_child, O_CLOEXEC) != 0) {
        return {};
    }
    if (::pipe2(from_child, O_CLOEXEC) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

    args.insert(args.begin(), "python3");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // Set even when spawning fails, so end_helper still closes the write end.
    stdin_fd = to_child[1];
    if (spawned != 0) {
        pid = -1;
        ::close(from_child[0]);
        return {};
    }

    // Starts with one empty line; each newline opens another, so the loop ends once `lines` full
    // lines plus an empty one exist. Example with lines=1: "4443\n" gives {"4443", ""}, and
    // pop_back leaves {"4443"}.
    std::vector<std::string> out(1);
    char c = 0;
    // Ends as soon as the helper has printed its lines; a busy machine may start Python slowly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::atomic<bool> never{false};
    // Reads one byte at a time so nothing after the wanted lines is consumed; end of file or the
    // deadline also ends the loop.
    while (out.size() <= lines && wait_readable(from_child[0], never, deadline) &&
           ::read(from_child[0], &c, 1) == 1) {
        if (c == '\n') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    ::close(from_child[0]);
    // On an early end this drops the partial line too, so fewer than `lines` entries come back;
    // callers check the count.
    out.pop_back(); // the unfinished line after the last one wanted
    return out;
}

void end_helper(pid_t pid, int stdin_fd)
{
    if (stdin_fd >= 0) {
        ::close(stdin_fd); // end of input ends the helper
    }
    if (pid <= 0) {
        return;
    }
    // Allows about 5 s (100 polls of 50 ms) for the helper to exit after losing its input, then
    // sends SIGTERM and waits for it.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

TlsFront::TlsFront(int backend_port, const std::string& host)
{
    const TestCa& ca = test_ca();
    const std::vector<std::string> lines =
        spawn_helper({(support_dir() / "tls_front.py").string(), "--cert", ca.cert().string(), "--key",
                      ca.key().string(), "--backend", std::to_string(backend_port), "--host", host},
                     1, pid_, stdin_fd_);
    // The front prints its port once it listens.
    if (lines.size() == 1) {
        port_ = std::atoi(lines[0].c_str());
    }
}

TlsFront::~TlsFront()
{
    end_helper(pid_, stdin_fd_);
}

ShopSite::ShopSite(std::vector<std::string> extra_args)
{
    const TestCa& ca = test_ca();
    std::vector<std::string> args = {(support_dir() / "shop_site.py").string(), "--cert", ca.cert().string(),
                                     "--key", ca.key().string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // The site prints its HTTPS port, then its plain HTTP port.
    const std::vector<std::string> lines = spawn_helper(std::move(args), 2, pid_, stdin_fd_);
    // Both ports are set only when both lines arrived.
    if (lines.size() == 2) {
        https_port_ = std::atoi(lines[0].c_str());
        http_port_ = std::atoi(lines[1].c_str());
    }
}

ShopSite::~ShopSite()
{
    end_helper(pid_, stdin_fd_);
}

// Always the HTTPS port; the plain HTTP port is not part of the base address.
std::string ShopSite::base() const
{
    return "https://127.0.0.1:" + std::to_string(https_port_);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    // Remembers whether the variable existed, so the destructor can restore the old value or
    // remove it entirely.
    if (const char* old = std::getenv(name)) {
        old_ = old;
        had_old_ = true;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (had_old_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

namespace {

// Copies the current core context and replaces only the two timeouts.
CoreContext with_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall)
{
    CoreContext context = core_context();
    context.connect_timeout = connect;
    context.stall_timeout = stall;
    return context;
}

} // namespace

ScopedTimeouts::ScopedTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall)
    : context_(with_timeouts(connect, stall))
{
}

} // namespace qv::test
