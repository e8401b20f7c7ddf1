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

extern char** environ;

namespace qv::test {
namespace {

// How long a held connection is kept at most, so that a broken client cannot keep a
// test alive for ever.
constexpr auto kHoldLimit = std::chrono::seconds(60);
constexpr int kPollMs = 50;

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
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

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
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("test server cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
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
            serve(fd);
            ::close(fd);
        }
    }
}

void ScriptedServer::serve(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string request;
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request.size() < wanted) {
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
        index = static_cast<int>(requests_.size()) - 1;
    }
    const Reply reply = respond_(request, index);
    send_all(fd, reply.bytes);
    if (!reply.hang) {
        return;
    }
    // Hold the connection without a byte; the client's close shows as end of file.
    const auto hold_until = std::chrono::steady_clock::now() + kHoldLimit;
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
    if (const char* dir = std::getenv("QUORVIX_TEST_SUPPORT"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "support";
}

namespace {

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
    static const TestCaFolder folder;
    return folder.ca();
}

TlsFront::TlsFront(int backend_port, const std::string& host)
{
    const TestCa& ca = test_ca();
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(from_child, O_CLOEXEC) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

    const std::string script = (support_dir() / "tls_front.py").string();
    const std::string cert = ca.cert().string();
    const std::string key = ca.key().string();
    const std::string backend = std::to_string(backend_port);
    std::vector<std::string> args = {"python3", script,      "--cert", cert,     "--key",
                                     key,       "--backend", backend,  "--host", host};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_fd_ = to_child[1];
    if (spawned != 0) {
        pid_ = -1;
        ::close(from_child[0]);
        return;
    }

    // The front prints its port once it listens.
    std::string line;
    char c = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::atomic<bool> never{false};
    while (line.find('\n') == std::string::npos && wait_readable(from_child[0], never, deadline) &&
           ::read(from_child[0], &c, 1) == 1) {
        line += c;
    }
    ::close(from_child[0]);
    port_ = std::atoi(line.c_str());
}

TlsFront::~TlsFront()
{
    if (stdin_fd_ >= 0) {
        ::close(stdin_fd_); // end of input ends the front
    }
    if (pid_ <= 0) {
        return;
    }
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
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

ScopedTimeouts::ScopedTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall)
{
    set_http_timeouts(connect, stall);
}

ScopedTimeouts::~ScopedTimeouts()
{
    set_http_timeouts(kDefaultConnectTimeout, kDefaultStallTimeout);
}

} // namespace qv::test
