// The 商品库 at size: a generated library of 100,000 products with 1,000,000
// observations. For the window it measures the first paint with the table filled, one
// search keystroke and one sort (each from the event to the list shown), and recording
// one observation (how long the window thread is held, and the write on the library's
// thread); then the database's bytes per observation. Beside each, the same query run by
// the sqlite3 command-line program on the same file (its own ".timer" figure), as the
// peer.
//
// Run: build/bench/library/bench_library [--products N] [--per-product M] [--keep DIR]
//        [--generate-only]
//   (offscreen or Xvfb). The generated library is kept in DIR when given (and reused
//   when it is already there), else made in a temporary folder and removed;
//   --generate-only makes it and measures nothing (scripts/screenshot).

#include "library/library.h"
#include "bench/median.h"
#include "library/library_model.h"
#include "library/library_service.h"
#include "library/library_window.h"
#include "library/worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 5;

const char* const kWords[] = {"夏季", "纯棉", "短袖", "T恤",  "连衣裙", "保温杯", "大容量", "不锈钢", "宽松",
                              "男女", "学生", "新款", "加厚", "羽绒服", "围巾",   "帽子",   "运动鞋", "背包"};
const char* const kShops[] = {"棉语小铺", "暖居家居旗舰店", "优品生活馆", "小鹿服饰", "城市运动专营店"};

// Products and observations written straight through SQL in large transactions: the
// generated library is what a long use of the program would leave.
void generate(const fs::path& folder, int products, int per_product)
{
    auto library = qv::library::Library::open(folder);
    if (!library) {
        std::fprintf(stderr, "cannot open: %s\n", library.error().message().c_str());
        std::exit(1);
    }
    qv::SqliteDb& db = library->db();
    std::mt19937 random(7);
    (void)db.exec("PRAGMA synchronous=OFF");
    auto tx = db.begin();
    auto product =
        db.prepare("INSERT INTO products(id, item_id, title, shop, address) VALUES(?1, ?2, ?3, ?4, ?5)");
    auto observation = db.prepare(
        "INSERT INTO observations(product, time, ok, reason, price_text, low, high, coupon, after_coupon, "
        "discount, title, shop, link, files) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
        "?13, ?14)");
    if (!tx || !product || !observation) {
        std::fprintf(stderr, "cannot prepare the generation\n");
        std::exit(1);
    }
    const std::int64_t start = 1'700'000'000;
    for (int p = 1; p <= products; ++p) {
        std::string title;
        for (int w = 0; w < 6; ++w) {
            title += kWords[random() % std::size(kWords)];
        }
        title += " " + std::to_string(p);
        const std::string item = std::to_string(600'000'000'000LL + p * 7919LL);
        const std::string shop = kShops[random() % std::size(kShops)];
        if (!product->bind_all(p, item, title, shop, "https://item.taobao.com/item.htm?id=" + item).run()) {
            std::exit(1);
        }
        std::int64_t price = 1000 + static_cast<std::int64_t>(random() % 50'000);
        const std::string folder_text = "/home/user/批量/" + item + "-" + title.substr(0, 30) + "/";
        for (int o = 0; o < per_product; ++o) {
            const bool ok = random() % 10 != 0;
            const std::int64_t time = start + static_cast<std::int64_t>(o) * 86'400 + (p % 86'400);
            std::int64_t low = 0;
            std::string text;
            if (ok) {
                price =
                    std::max<std::int64_t>(100, price + static_cast<std::int64_t>(random() % 2001) - 1000);
                low = price;
                text = qv::library::cents_text(price);
            }
            const std::int64_t coupon = low * 3 / 10 / 100 * 100;
            // As the program stores them: texts only where they changed, files for the
            // first observation of a batch folder.
            const std::optional<std::string> first_title =
                o == 0 ? std::optional<std::string>(title) : std::nullopt;
            const std::optional<std::string> first_shop =
                o == 0 ? std::optional<std::string>(shop) : std::nullopt;
            const std::optional<std::string> files =
                o == 0 ? std::optional<std::string>("card\t" + folder_text + "优惠券.png\n") : std::nullopt;
            const std::optional<std::string> reason =
                ok ? std::nullopt : std::optional<std::string>("商品页面无法打开");
            observation->bind_all(p, time, ok ? 1 : 0, reason, text, low, low, coupon, low - coupon, "0.3",
                                  first_title, first_shop, std::optional<std::string>(), files);
            if (!ok) {
                // A failed collection claims no price.
                for (int column = 5; column <= 9; ++column) {
                    observation->bind(column, std::nullopt);
                }
            }
            if (!observation->run()) {
                std::exit(1);
            }
        }
    }
    if (!tx->commit()) {
        std::exit(1);
    }
}

// The sqlite3 program's own time for the statements (the sum of its ".timer" lines), in ms.
double sqlite3_ms(const fs::path& file, const QString& sql)
{
    QProcess p;
    p.start(u"sqlite3"_s, {QString::fromStdString(file.string())});
    if (!p.waitForStarted()) {
        return -1;
    }
    p.write((u".timer on\n"_s + sql + u"\n"_s).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(600'000);
    double total = 0;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Run Time: real ")) {
            total += line.mid(15, line.indexOf(' ', 15) - 15).toDouble() * 1000.0;
        }
    }
    return total;
}

double peer_median(const fs::path& file, const QString& sql)
{
    std::vector<double> runs;
    runs.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        runs.push_back(sqlite3_ms(file, sql));
    }
    return qv::bench::median(runs);
}

void row(const char* what, double ours, double peer, const char* unit)
{
    std::printf("%-42s %12.2f %12.2f %8.2f  %s\n", what, ours, peer, peer > 0 ? ours / peer : 0.0, unit);
}

} // namespace

int main(int argc, char** argv)
try {
    QApplication app(argc, argv);
    int products = 100'000;
    int per_product = 10;
    QString keep;
    const QStringList args = app.arguments();
    const bool generate_only = args.contains(u"--generate-only"_s);
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--products"_s) {
            products = args[i + 1].toInt();
        } else if (args[i] == u"--per-product"_s) {
            per_product = args[i + 1].toInt();
        } else if (args[i] == u"--keep"_s) {
            keep = args[i + 1];
        }
    }
    QTemporaryDir temporary;
    const fs::path folder =
        keep.isEmpty() ? fs::path(temporary.path().toStdString()) : fs::path(keep.toStdString());
    const fs::path file = qv::library::database_file(folder);
    if (!fs::exists(file)) {
        QElapsedTimer made;
        made.start();
        generate(folder, products, per_product);
        // Each product's list columns, computed the way a recording computes them.
        auto library = qv::library::Library::open(folder);
        if (auto done = library->refresh_summaries(); !done) {
            std::fprintf(stderr, "%s\n", done.error().message().c_str());
            return 1;
        }
        (void)library->db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        std::printf("generated %d products x %d observations in %.1f s\n", products, per_product,
                    static_cast<double>(made.elapsed()) / 1000.0);
    }

    if (generate_only) {
        return 0;
    }
    std::printf("%-42s %12s %12s %8s\n", "", "Quorvix", "sqlite3", "ratio");
    const QString first_page =
        u"SELECT id, item_id, title, shop, price_text, price, after_coupon, lowest, highest, "
        u"change, count, last_time FROM products "_s;
    const QString found =
        u"WHERE title LIKE '%7%' ESCAPE '\\' OR shop LIKE '%7%' ESCAPE '\\' OR item_id LIKE "
        u"'%7%' ESCAPE '\\'"_s;

    // --- First paint: from the window's construction to the filled table painted.
    std::vector<double> paint;
    std::vector<double> keystroke;
    std::vector<double> keystroke_counted;
    std::vector<double> sort;
    std::vector<double> blocked;
    for (int run = 0; run < kRuns; ++run) {
        qv::library::LibraryService service(folder);
        QSignalSpy opened(&service, &qv::library::LibraryService::opened);
        opened.wait(600'000); // the integrity check at open is the service's start, not the window's
        QElapsedTimer t;
        t.start();
        qv::library::LibraryWindow window(service, {});
        window.show();
        QSignalSpy loaded(&window.model(), &qv::library::LibraryModel::loaded);
        loaded.wait(600'000);
        window.repaint();
        QApplication::processEvents();
        paint.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        // --- One keystroke in 搜索: until the found rows are shown.
        auto* search = window.findChild<QLineEdit*>(u"搜索"_s);
        t.restart();
        QSignalSpy counted(&window.model(), &qv::library::LibraryModel::counted);
        auto* table = window.findChild<QTableView*>(u"商品列表"_s);
        QTest::keyClick(search, Qt::Key_7);
        loaded.wait(600'000);
        table->viewport()->repaint();
        keystroke.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (counted.isEmpty()) {
            counted.wait(600'000);
        }
        keystroke_counted.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        search->clear();
        loaded.wait(600'000);

        // --- One sort: a header click's sort by 现价.
        t.restart();
        table->sortByColumn(static_cast<int>(qv::library::Column::Price), Qt::AscendingOrder);
        loaded.wait(600'000);
        table->viewport()->repaint();
        sort.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        // --- Recording: how long the window thread is held by handing one over.
        qv::library::Observation o;
        o.item_id = "600000007919";
        o.time = qv::library::now_seconds();
        o.ok = true;
        o.price_text = "88.00";
        o.low = 8800;
        o.high = 8800;
        QSignalSpy recorded(&service, &qv::library::LibraryService::recorded);
        t.restart();
        qv::library::record_observation(o);
        blocked.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        recorded.wait(600'000);
    }
    row("first paint, table filled (ms)", qv::bench::median(paint),
        peer_median(file, first_page + u"ORDER BY last_time DESC, id DESC LIMIT 200;"_s), "first 200 rows");
    row("search keystroke '7', rows shown (ms)", qv::bench::median(keystroke),
        peer_median(file, first_page + found + u" ORDER BY last_time DESC, id DESC LIMIT 200;"_s),
        "first 200 found");
    row("search keystroke '7', all counted (ms)", qv::bench::median(keystroke_counted),
        peer_median(file, u"SELECT count(*) FROM products "_s + found + u";"_s), "count of the found");
    row("sort by 现价, rows shown (ms)", qv::bench::median(sort),
        peer_median(file, first_page + u"ORDER BY price IS NULL, price ASC, id ASC LIMIT 200;"_s),
        "first 200 sorted");

    // --- Recording on the library's thread: one observation, its own transaction.
    std::vector<double> record;
    {
        auto library = qv::library::Library::open(folder);
        for (int i = 0; i < kRuns * 4; ++i) {
            qv::library::Observation o;
            o.item_id = "600000015838";
            o.time = qv::library::now_seconds() + i;
            o.ok = true;
            o.price_text = "77.00";
            o.low = 7700 - i;
            o.high = 7700 - i;
            QElapsedTimer t;
            t.start();
            if (!library->record(o)) {
                std::fprintf(stderr, "recording failed\n");
            }
            record.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
    }
    row("record: window thread held (ms)", qv::bench::median(blocked), 0, "handing over only");
    row("record: write on its thread (ms)", qv::bench::median(record),
        peer_median(file,
                    u"BEGIN IMMEDIATE; INSERT INTO observations(product, time, ok, price_text, low, high) "
                    u"VALUES(2, strftime('%s','now'), 1, '66.00', 6600, 6600); UPDATE products SET count = "
                    u"count + 1, last_time = strftime('%s','now'), price = 6600 WHERE id = 2; COMMIT;"_s),
        "one observation, committed (synchronous=FULL)");

    // --- Size.
    std::error_code e;
    auto library = qv::library::Library::open(folder);
    (void)library->db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    auto count = library->db().prepare("SELECT count(*) FROM observations");
    (void)count->step();
    const double observations = static_cast<double>(count->int64(0));
    const double bytes = static_cast<double>(fs::file_size(file, e));
    QProcess p;
    p.start(u"sqlite3"_s, {QString::fromStdString(file.string()),
                           u"SELECT page_count * page_size FROM pragma_page_count, pragma_page_size;"_s});
    p.waitForFinished(60'000);
    const double peer_bytes = p.readAllStandardOutput().trimmed().toDouble();
    row("bytes per observation", bytes / observations, peer_bytes / observations, "file size / observations");
    std::printf("(%.0f observations, %.1f MB)\n", observations, bytes / 1e6);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
