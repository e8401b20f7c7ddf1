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

#include "bench/site_bench.h"
#include "collect/collection.h"
#include "common/context.h"
#include "common/http.h"
#include "coupon/card.h"
#include "reviews/browser_logic.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

using qv::bench::Site;
using qv::bench::Watchdog;

struct CollectionFigures
{
    double total_ms = 0;
    double stall_ms = 0;
    QString status;
};

// One collection on fresh windows, from the click to its last status.
CollectionFigures collect_once(const QString& address)
{
    qv::ui::MainWindow main;
    qv::ui::BrowserWindow browser(std::make_unique<qv::bench::SiteBrowser>());
    qv::coupon::Card& card = qv::coupon::install_card(main);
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
    (void)qv::bench::wait_until(ended, 120000); // the last status says how it ended
    qv::bench::settle(20);                      // the watchdog's next tick measures the last stretch
    CollectionFigures f;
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
    (void)qv::bench::wait_until([&done] { return done; }, 120000);
    qv::bench::settle(20); // the watchdog's next tick measures the stretch just ended
    return watchdog.stop();
}

} // namespace

int main(int argc, char** argv)
{
    qv::bench::Session session(argc, argv);
    Site& site = session.site;
    if (!session.ready) {
        std::fprintf(stderr, "the sample site did not start\n");
        return 1;
    }
    auto hook = qv::ui::NoticeHook::install(); // the failure's notice is recorded, not shown

    constexpr auto kStall = std::chrono::seconds(5);
    qv::CoreContext context = qv::core_context();
    context.site_hosts = site.hosts;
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
        const CollectionFigures f = collect_once(c.address);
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
    qv::bench::stop_site(site);
    return 0;
}
