#pragma once
// The sample shop site (tests/support/shop_site.py) as a child process of a window suite
// that drives the real web engine against it. The site ends when its standard input
// closes, which stop() does (and the destructor, for a suite that failed midway).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <filesystem>

namespace qv::test {

class EngineSite final
{
public:
    EngineSite() = default;
    ~EngineSite() { stop(); }
    EngineSite(const EngineSite&) = delete;
    EngineSite& operator=(const EngineSite&) = delete;

    // Starts the site with the test certificates in `certificates`, writing `sites_ini`
    // for the program, with `extra` arguments (--listen-443). False, with error(), when
    // it did not start or named no ports.
    bool start(const QString& support, const std::filesystem::path& certificates,
               const std::filesystem::path& sites_ini, const QStringList& extra = {})
    {
        const QString certs = QString::fromStdString(certificates.string());
        QStringList arguments{support + QStringLiteral("/shop_site.py"), QStringLiteral("--cert"),
                              certs + QStringLiteral("/server.pem"),     QStringLiteral("--key"),
                              certs + QStringLiteral("/server.key"),     QStringLiteral("--sites-ini"),
                              QString::fromStdString(sites_ini.string())};
        arguments << extra;
        process_.setProgram(QStringLiteral("python3"));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(60000)) {
            error_ = "python3 did not start";
            return false;
        }
        // The site prints its HTTPS port and then its plain HTTP port, one a line.
        const bool named = QTest::qWaitFor([this] { return process_.peek(64).count('\n') >= 2; }, 60000);
        if (process_.state() != QProcess::Running) {
            error_ = "the sample site stopped (is port 443 taken?)";
            return false;
        }
        if (!named) {
            error_ = "the sample site named no ports in 15 s";
            return false;
        }
        https_port_ = QString::fromLatin1(process_.readLine()).trimmed().toInt();
        http_port_ = QString::fromLatin1(process_.readLine()).trimmed().toInt();
        if (https_port_ <= 0 || http_port_ <= 0) {
            error_ = "the sample site named no ports";
            return false;
        }
        return true;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    int httpsPort() const { return https_port_; }
    int httpPort() const { return http_port_; }
    const char* error() const { return error_.constData(); }

private:
    QProcess process_;
    int https_port_ = 0;
    int http_port_ = 0;
    QByteArray error_;
};

} // namespace qv::test
