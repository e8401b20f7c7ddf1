#pragma once
// Local servers for the HTTP tests: a plain TCP server that records the exact bytes
// of each request and answers with scripted bytes, a TLS front (tests/support) that
// puts HTTPS in front of it, the sample shop site, and the test certificate authority.

#include "common/context.h"
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace qv::test {

// One scripted answer: bytes sent as they are, then the connection is closed, or held
// open without another byte until the client gives up (or the server stops).
struct Reply
{
    std::string bytes;
    bool hang = false;
};

// "HTTP/1.1 <status>\r\n<headers>Content-Length: n\r\nConnection: close\r\n\r\n<body>".
// Each header is one "Name: value" line without its line break.
std::string http_reply(std::string_view status, const std::vector<std::string>& headers,
                       std::string_view body);

class ScriptedServer final
{
public:
    // The responder gets each request's bytes and its 0-based number.
    using Responder = std::function<Reply(const std::string& request, int index)>;
    explicit ScriptedServer(Responder respond);
    // Answers every request with the same bytes.
    explicit ScriptedServer(std::string reply);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base() const;
    std::vector<std::string> requests() const;
    // True once a held connection saw the client close it.
    bool client_gave_up() const { return client_gave_up_; }

private:
    void run();
    void serve(int fd);

    Responder respond_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> client_gave_up_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The certificate authority made by tests/support/make_test_ca.sh, generated once per
// test program into a temporary folder.
struct TestCa
{
    std::filesystem::path dir;
    std::filesystem::path ca() const { return dir / "ca.pem"; }
    std::filesystem::path cert() const { return dir / "server.pem"; }
    std::filesystem::path key() const { return dir / "server.key"; }
};
const TestCa& test_ca();

// tests/support: $QUORVIX_TEST_SUPPORT, or found from this file's place.
std::filesystem::path support_dir();

// HTTPS on `host` in front of a plain backend port, served with the test CA's server
// certificate. The process ends with the object.
class TlsFront final
{
public:
    explicit TlsFront(int backend_port, const std::string& host = "127.0.0.1");
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    int port() const { return port_; }
    bool running() const { return port_ > 0; }

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int port_ = 0;
};

// The sample shop site (tests/support/shop_site.py), served with the test CA's server
// certificate; `extra_args` go to the script (--refuse, --sites-ini). The process ends
// with the object.
class ShopSite final
{
public:
    explicit ShopSite(std::vector<std::string> extra_args = {});
    ~ShopSite();
    ShopSite(const ShopSite&) = delete;
    ShopSite& operator=(const ShopSite&) = delete;

    bool running() const { return https_port_ > 0 && http_port_ > 0; }
    int https_port() const { return https_port_; }
    int http_port() const { return http_port_; }
    // "https://127.0.0.1:<HTTPS port>"
    std::string base() const;

private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int https_port_ = 0;
    int http_port_ = 0;
};

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv final
{
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_old_ = false;
};

// Short waits for the tests of dead servers; the defaults come back afterwards.
class ScopedTimeouts final
{
public:
    ScopedTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds stall);
    ~ScopedTimeouts() = default;
    ScopedTimeouts(const ScopedTimeouts&) = delete;
    ScopedTimeouts& operator=(const ScopedTimeouts&) = delete;

private:
    ScopedCoreContext context_;
};

} // namespace qv::test
