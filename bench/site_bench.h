#pragma once
// What the benchmarks run against the sample shop site share: the site itself with its
// test certificates, a stand-in for the web engine that reads pages over the network on
// a worker, and a watchdog for the longest time the window thread is kept from its
// event loop.

#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "common/transfer_runner.h"
#include "tests/mock/site_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_control.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace qv::bench {

using namespace Qt::StringLiterals;

// The stand-in for the web engine that the tests use too: it loads pages on a worker
// and shows their text as the engine shows a text answer. The engine's own work runs in
// its own processes and is not what the benchmarks measure.
using SiteBrowser = qv::test::SiteBrowser;

// The sample site's batch products are kFirstBatchId + N.
constexpr long long kFirstBatchId = 880000000000;

// Runs the window thread's event loop until `done` says so or `timeout_ms` have passed;
// false on the time-out. QTest's waits sleep 10 ms at a time on this thread, which a
// watchdog would count as a stall of the program's.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Lets the event loop run for `ms` milliseconds.
inline void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    wait_until([&clock, ms] { return clock.elapsed() >= ms; }, ms + 1000);
}

// The longest time between two ticks of a 1 ms timer, less the period. With a `where`
// function, asked at every tick, it also keeps the longest gap for each thing that
// function said at the end of a gap.
class Watchdog
{
public:
    using Where = std::function<QString()>;

    explicit Watchdog(Where where = {}) : where_(std::move(where))
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const QString here = where_ ? where_() : QString();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longestWhere_ = here;
            }
            if (where_) {
                qint64& worst = byWhere_[here];
                worst = std::max(worst, now - last_);
            }
            last_ = now;
        });
    }
    void start()
    {
        longest_ = 0;
        longestWhere_.clear();
        byWhere_.clear();
        if (where_) {
            where_();
        }
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    // The longest stall in milliseconds.
    double stop()
    {
        timer_.stop();
        return stall_ms(longest_);
    }
    const QString& longestWhere() const { return longestWhere_; }
    // The `count` longest stalls of different places, longest first, in milliseconds.
    std::vector<std::pair<QString, double>> worst(std::size_t count) const
    {
        std::vector<std::pair<QString, double>> all;
        all.reserve(byWhere_.size());
        for (const auto& [where, gap] : byWhere_) {
            all.emplace_back(where, stall_ms(gap));
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        all.resize(std::min(count, all.size()));
        return all;
    }

private:
    Where where_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    QString longestWhere_;
    std::map<QString, qint64> byWhere_;

    static double stall_ms(qint64 gap_ns) { return std::max<qint64>(0, gap_ns - 1'000'000) / 1e6; }
};

// The sample shop site on free ports, with sites.ini pointing the program at it.
struct Site
{
    QProcess process;
    int https = 0;
    int http = 0;
    SiteHosts hosts;

    // A page of the site by its path ("/__mode?item=ok"), read the blocking way.
    QString get(const QString& path) const
    {
        return to_qstring(fetch_page(u"https://127.0.0.1:%1%2"_s.arg(https).arg(path).toStdString()));
    }
};

// Makes the test certificates in `certs`, trusts their authority for the program's
// transfers (QUORVIX_EXTRA_CA_FILE) and starts the site.
inline bool start_site(Site& site, const QString& certs)
{
    const QString support = QStringLiteral(QUORVIX_TEST_SUPPORT_DIR);
    if (QProcess::execute(u"bash"_s, {support + u"/make_test_ca.sh"_s, certs}) != 0) {
        return false;
    }
    qputenv("QUORVIX_EXTRA_CA_FILE", (certs + u"/ca.pem"_s).toLocal8Bit());
    const QString ini = certs + u"/sites.ini"_s;
    site.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site.process.start(u"python3"_s, {support + u"/shop_site.py"_s, u"--cert"_s, certs + u"/server.pem"_s,
                                      u"--key"_s, certs + u"/server.key"_s, u"--sites-ini"_s, ini});
    if (!site.process.waitForStarted()) {
        return false;
    }
    for (int* port : {&site.https, &site.http}) {
        while (site.process.state() == QProcess::Running && !site.process.canReadLine()) {
            site.process.waitForReadyRead(200);
        }
        *port = site.process.readLine().trimmed().toInt();
    }
    site.hosts = load_site_hosts(ini.toStdString());
    return site.https > 0 && site.http > 0;
}

// The site ends when its standard input does.
inline void stop_site(Site& site)
{
    site.process.closeWriteChannel();
    if (!site.process.waitForFinished(5000)) {
        site.process.kill();
        site.process.waitForFinished();
    }
}

// A part the program installed on its window (a controller), found by its type; the
// bench ends when it is missing.
template <class T> T& part(QObject& window)
{
    T* found = window.findChild<T*>();
    if (!found) {
        std::fprintf(stderr, "the program has no %s\n", T::staticMetaObject.className());
        std::exit(1);
    }
    return *found;
}

// What every bench program needs before its first window, in this order: offscreen when
// no platform is named, the application, a data folder and config.ini of its own, and the
// sample site. `ready` says whether the site started.
struct Session
{
    struct Offscreen
    {
        Offscreen()
        {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen");
            }
        }
    };

    Session(int& argc, char** argv) : app(argc, argv)
    {
        qputenv("QUORVIX_CONFIG", QByteArray::fromStdString((data.path() / "config.ini").string()));
        ready = certs.isValid() && start_site(site, certs.path());
    }

    Offscreen offscreen;
    QApplication app;
    test::TempDataDir data;
    QTemporaryDir certs;
    Site site;
    bool ready = false;
};

} // namespace qv::bench
