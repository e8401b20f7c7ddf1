#pragma once
// Trust for the sample site's throw-away certificate authority, set up before the web
// engine starts: the engine checks certificates against the NSS database under $HOME,
// so the test process gets a temporary HOME whose database trusts the test CA, and the
// program's own fetcher gets the same CA through QUORVIX_EXTRA_CA_FILE. Nothing ignores
// certificate errors.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qv::test {

class WebTrust final
{
public:
    // `support` is the tests' support folder (make_test_ca.sh). On failure error() says why
    // and the environment is left alone.
    explicit WebTrust(const std::filesystem::path& support)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvix-trust-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error_ = "no temporary folder";
            return;
        }
        root_ = pattern;
        const std::filesystem::path ca = root_ / "ca";
        const std::filesystem::path home = root_ / "home";
        const std::filesystem::path nssdb = home / ".pki" / "nssdb";
        std::error_code ec;
        std::filesystem::create_directories(nssdb, ec);

        const std::string quiet = " >/dev/null 2>&1";
        if (run("bash '" + (support / "make_test_ca.sh").string() + "' '" + ca.string() + "'" + quiet) != 0) {
            error_ = "make_test_ca.sh failed";
            return;
        }
        const std::string db = "sql:" + nssdb.string();
        if (run("certutil -d '" + db + "' -N --empty-password" + quiet) != 0 ||
            run("certutil -d '" + db + "' -A -t 'C,,' -n quorvix-test-ca -i '" + (ca / "ca.pem").string() +
                "'" + quiet) != 0) {
            error_ = "certutil failed (Debian package libnss3-tools)";
            return;
        }
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("QUORVIX_EXTRA_CA_FILE", (ca / "ca.pem").c_str(), 1);
        cert_dir_ = ca;
    }

    ~WebTrust()
    {
        std::error_code ec;
        if (!root_.empty()) {
            std::filesystem::remove_all(root_, ec);
        }
    }

    WebTrust(const WebTrust&) = delete;
    WebTrust& operator=(const WebTrust&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // ca.pem, server.pem and server.key.
    const std::filesystem::path& certificates() const { return cert_dir_; }

private:
    static int run(const std::string& command) { return std::system(command.c_str()); }

    std::filesystem::path root_;
    std::filesystem::path cert_dir_;
    std::string error_;
};

// The one trust set-up of the test program; made by main() before the application.
WebTrust*& web_trust();

} // namespace qv::test
