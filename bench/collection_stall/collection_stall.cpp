// How long the window thread goes without returning to its event loop during a whole
// one-click collection (product page, pictures, review list, review photos) against the
// sample shop site, healthy and with a product host that never answers. A 1 ms timer on
// the window thread notes the longest gap between its ticks; the collection's total time
// is printed beside it. The peer, measured in the same run, is the same transfers made
// the blocking way on the window thread, as the collection once made them.
//
// The review list comes through a stand-in for the web engine that reads the page on a
// worker (the engine's own work runs in its own processes and is not what is measured).
//
// Run: build/bench/collection_stall/bench_collection_stall      (offscreen or under Xvfb)

#include "collect/collection.h"
#include "common/context.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/settings.h"
#include "common/transfer_runner.h"
#include "coupon/card.h"
#include "reviews/browser_logic.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_control.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

// Loads pages on a worker and shows their text as the engine shows a text answer.
class SiteBrowser final : public qv::ui::BrowserControl
{
public:
    SiteBrowser()
        : transfers_([this](std::function<void()> delivery) {
              QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
          })
    {
    }

    void navigate(const QString& address) override
    {
        address_ = address;
        transfers_.cancel_all();
        qv::fetch_page_later(transfers_, qv::from_qstring(address), [this](const qv::PageOutcome& outcome) {
            source_ = u"<head></head><body><pre>"_s + qv::to_qstring(outcome.text) + u"</pre></body>"_s;
            emit loadFinished(outcome.ok());
        });
    }
    void requestSource(std::function<void(const QString&)> done) override
    {
        QTimer::singleShot(0, this, [this, done = std::move(done)] { done(source_); });
    }
    QString address() const override { return address_; }
    QWidget* createWidget(QWidget* parent) override
    {
        widget_ = new QWidget(parent);
        return widget_;
    }

private:
    QString source_;
    QString address_;
    qv::TransferRunner transfers_;
};

// The longest time between two ticks of a 1 ms timer, less the period.
class Watchdog
{
public:
    Watchdog()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    double stop()
    {
        timer_.stop();
        return std::max<qint64>(0, longest_ - 1'000'000) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

struct Site
{
    QProcess process;
    int https = 0;
    int http = 0;
    qv::SiteHosts hosts;

    QString get(const QString& path) const
    {
        return qv::to_qstring(qv::fetch_page(u"https://127.0.0.1:%1%2"_s.arg(https).arg(path).toStdString()));
    }
};

bool start_site(Site& site, const QString& certs)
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
    site.hosts = qv::load_site_hosts(ini.toStdString());
    return site.https > 0 && site.http > 0;
}

struct Figures
{
    double total_ms = 0;
    double stall_ms = 0;
    QString status;
};

// One collection on fresh windows, from the click to its last status.
Figures collect_once(const QString& address)
{
    qv::ui::MainWindow main;
    qv::ui::BrowserWindow browser(std::make_unique<SiteBrowser>());
    const qv::coupon::Card& card = qv::coupon::install_card(main);
    qv::reviews::ReviewsController& reviews = qv::reviews::install_reviews(main, browser);
    qv::collect::install_collection(main, browser, card, reviews);
    main.show();
    (void)QTest::qWaitForWindowExposed(&main);
    auto* bar = qv::ui::child<qv::ui::StatusBar>(&main, "状态条1");
    qv::ui::setEditText(qv::ui::child<QLineEdit>(&main, "cjdz"), address);

    const auto ended = [bar] {
        const QString text = bar->paneTexts().value(0);
        return text.startsWith(u"一键采集完成"_s) || text == u"一键采集失败"_s ||
               text.startsWith(u"评论加载失败"_s);
    };
    Watchdog watchdog;
    QElapsedTimer total;
    watchdog.start();
    total.start();
    QTest::mouseClick(qv::ui::child<QPushButton>(&main, "yjcj"), Qt::LeftButton);
    (void)QTest::qWaitFor(ended, 120000); // the last status says how it ended
    QTest::qWait(20);                     // the watchdog's next tick measures the last stretch
    Figures f;
    f.total_ms = total.nsecsElapsed() / 1e6;
    f.stall_ms = watchdog.stop();
    f.status = bar->paneTexts().value(0);
    return f;
}

// The transfers of one collection, made one after the other on the window thread.
double blocking_peer(const std::vector<std::string>& addresses, bool page_first)
{
    Watchdog watchdog;
    watchdog.start();
    bool done = false;
    QTimer::singleShot(0, [&] {
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            if (i == 0 && page_first) {
                qv::fetch_page(addresses[i]);
            } else {
                qv::read_picture(addresses[i]);
            }
        }
        done = true;
    });
    (void)QTest::qWaitFor([&done] { return done; }, 120000);
    QTest::qWait(20); // the watchdog's next tick measures the stretch just ended
    return watchdog.stop();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    qv::test::TempDataDir data;
    qputenv("QUORVIX_CONFIG", QByteArray::fromStdString((data.path() / "config.ini").string()));
    QTemporaryDir certs;
    Site site;
    if (!certs.isValid() || !start_site(site, certs.path())) {
        std::fprintf(stderr, "the sample site did not start\n");
        return 1;
    }
    auto hook = qv::ui::NoticeHook::install(); // the failure's notice is recorded, not shown

    constexpr auto kStall = std::chrono::seconds(5);
    qv::CoreContext context = qv::core_context();
    context.site_hosts = site.hosts;
    context.message_pump = [] { QCoreApplication::processEvents(); };
    context.connect_timeout = kStall;
    context.stall_timeout = kStall;
    qv::ScopedCoreContext scoped(context);

    const QString https = u"https://127.0.0.1:%1"_s.arg(site.https);
    const std::string pictures = "http://127.0.0.1:" + std::to_string(site.http);
    struct Case
    {
        const char* name;
        const char* item_mode;
        QString address;
        // The peer's transfers: the product page, then pictures (one handler), and the
        // review photos (the extraction tick); the longer of the two stretches counts.
        std::vector<std::string> handler;
        std::vector<std::string> tick;
    };
    const std::string page = QString(https + u"/item.htm?id=520000000001"_s).toStdString();
    const std::string tmall =
        (u"https://localhost:%1/item.htm?id=600000000002"_s.arg(site.https)).toStdString();
    const std::vector<std::string> photos{pictures + "/rate/1_400x400.jpg", pictures + "/rate/2_400x400.jpg",
                                          pictures + "/rate/3_400x400.jpg"};
    const Case cases[] = {
        {"taobao, healthy site",
         "ok",
         u"https://item.taobao.com/item.htm?id=520000000001"_s,
         {page, pictures + "/img/main.jpg"},
         photos},
        {"tmall, healthy site",
         "ok",
         u"https://detail.tmall.com/item.htm?id=600000000002"_s,
         {tmall, pictures + "/img/logo.png", pictures + "/img/main.png"},
         photos},
        {"taobao, product host never answers",
         "hang",
         u"https://item.taobao.com/item.htm?id=520000000001"_s,
         {page},
         {}},
    };

    std::printf("%-36s %10s %10s %15s %8s  %s\n", "case", "total ms", "stall ms", "peer stall ms", "peer/us",
                "last status");
    for (const Case& c : cases) {
        site.get(u"/__mode?item=%1"_s.arg(QString::fromLatin1(c.item_mode)));
        const Figures f = collect_once(c.address);
        const double handler = blocking_peer(c.handler, true);
        const double tick = blocking_peer(c.tick, false);
        const double peer = std::max(handler, tick);
        std::printf("%-36s %10.0f %10.1f %15.1f %7.1fx  %s\n", c.name, f.total_ms, f.stall_ms, peer,
                    f.stall_ms > 0 ? peer / f.stall_ms : 0.0, qPrintable(f.status));
        std::fflush(stdout);
    }
    std::printf("goal: stall at most 50 ms in every case (transfer time-outs %lld s). The peer is the\n"
                "collection's transfers alone made the blocking way on the window thread, a floor\n"
                "for the stall of a collection that makes them there.\n",
                static_cast<long long>(kStall.count()));

    site.get(u"/__mode?item=ok"_s);
    site.process.closeWriteChannel();
    if (!site.process.waitForFinished(5000)) {
        site.process.kill();
        site.process.waitForFinished();
    }
    return 0;
}
