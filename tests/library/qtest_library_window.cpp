// The 商品库 window, offscreen, driven through its controls' names: a product collected
// again and again against the sample shop site (its price changed between fetches), a
// rename, the list's search, filter and sort, the chart, the buttons, and what the
// window says about a damaged database.

#include "collect/collection.h"
#include "common/context.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "coupon/card.h"
#include "library/library.h"
#include "library/library_model.h"
#include "library/library_service.h"
#include "library/library_window.h"
#include "library/price_chart.h"
#include "reviews/browser_logic.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Tests the product library window offscreen by finding its controls through their object names,
// which equal their captions. initTestCase generates a test CA with a shell script and starts a
// Python sample shop over HTTPS. Each test then gets a fresh data directory and context, and the
// site is reset to its default mode. Data reaches the library in two ways: collect() runs the
// one-click collection against the site through a fake browser, and fill() or raw SQL writes
// observations straight into the database before openWindow(). cleanup() destroys the window
// before the service it references and the context before its data directory. supportDir() takes
// the QUORVIX_TEST_SUPPORT environment variable when it is set and the build-time directory
// otherwise.
QString supportDir()
{
    const QByteArray env = qgetenv("QUORVIX_TEST_SUPPORT");
    return env.isEmpty() ? QStringLiteral(QUORVIX_TEST_SUPPORT_DIR) : QString::fromLocal8Bit(env);
}

// Reads in binary mode, so the UTF-8 BOM and the "\r\n" line ends reach the CSV checks unchanged.
// A file that cannot be opened yields an empty string, and then the BOM check fails.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Prices are in cents. With a price, low and high both equal it and the coupon is a fixed 1000, so
// 12900 becomes "129.00" and an after-coupon price of 11900 ("119.00"). Without a price the
// observation is marked not ok and carries only a reason.
qv::library::Observation seen(const std::string& item, std::int64_t time, std::optional<std::int64_t> price,
                              const std::string& title)
{
    qv::library::Observation o;
    o.item_id = item;
    o.address = "https://item.taobao.com/item.htm?id=" + item;
    o.time = time;
    o.ok = price.has_value();
    o.title = title;
    o.shop = "样品店";
    if (price) {
        o.price_text = qv::library::cents_text(*price);
        o.low = *price;
        o.high = *price;
        o.coupon = 1000;
        o.after_coupon = *price - 1000;
    } else {
        o.reason = "商品页面无法打开";
    }
    return o;
}

constexpr int kWaitMs = 60000; // a loaded machine; each wait ends on its event

} // namespace

// QtTest runs the private slots in declaration order and calls init() before each test and
// cleanup() after it; the *_data slot supplies rows to its test.
class TestLibraryWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controlsAreNamedByTheirCaptions_data();
    void controlsAreNamedByTheirCaptions();
    void collectionsAgainstTheSiteBuildTheRowAndTheExport();
    void renameOnTheSiteUpdatesTheTitleAndKeepsTheHistory();
    void searchFilterAndSortDriveTheList();
    void chartShowsOnePointPerSuccessfulObservation();
    void longListShowsItsFirstPageThenEveryRowReadOnDemand();
    void buttonsReuseTheProduct();
    void deleteAsksFirstAndKeepsTheFiles();
    void importAddsABatchFolder();
    void damagedDatabaseIsReportedAndRestored();

private:
    void startSite();
    QString siteGet(const QString& path) const;
    bool collect();
    void openWindow();
    // qFatal ends the whole run rather than failing one test, so a missing or renamed control is
    // reported by its name at once.
    template <class T> T* control(const QString& name) const
    {
        T* found = window_->findChild<T*>(name);
        if (found == nullptr) {
            qFatal("no control %s", qPrintable(name));
        }
        return found;
    }
    // The displayed text of `column` in the row of the product with `itemId`; empty
    // when the product is not listed.
    QString cell(const QString& itemId, qv::library::Column column) const;
    void waitForList() const;
    void fill(const std::vector<qv::library::Observation>& observations);

    // Holds the CA, the server key and sites.ini for the whole run; the site process reads them
    // until cleanupTestCase.
    QTemporaryDir certDir_;
    QProcess site_;
    // The first line the site prints; zero means the site never printed a port.
    int httpsPort_ = 0;
    // Set once in startSite and copied into every test's context, which then adds its own trash
    // directory.
    qv::CoreContext baseContext_;
    std::unique_ptr<qv::test::TempDataDir> data_;
    // Optional so cleanup() can end the scoped context before the data directory it points into is
    // removed.
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::ui::NoticeHook> notices_;
    std::unique_ptr<qv::library::LibraryService> service_;
    std::unique_ptr<qv::library::LibraryWindow> window_;
    // Written by the recollect hook; init() clears it, so a non-empty value shows the button fired
    // in this test.
    QString recollected_;
    // The one-click collection's windows, for the tests against the site.
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> browserWindow_;
    // Not owned here; cleanup() nulls it before main_ is destroyed.
    qv::collect::Collection* collection_ = nullptr;
};

void TestLibraryWindow::initTestCase()
{
    QVERIFY(certDir_.isValid());
    // The script must exit with 0 after writing ca.pem, server.pem and server.key into the
    // temporary directory.
    QCOMPARE(QProcess::execute(u"bash"_s, {supportDir() + u"/make_test_ca.sh"_s, certDir_.path()}), 0);
    // Set before the site starts and before any fetch, so every later HTTPS request in this
    // process sees the generated ca.pem.
    qputenv("QUORVIX_EXTRA_CA_FILE", (certDir_.path() + u"/ca.pem"_s).toLocal8Bit());
    startSite();
}

void TestLibraryWindow::startSite()
{
    const QString ini = certDir_.path() + u"/sites.ini"_s;
    // Only stderr is forwarded; stdout stays readable because the ports are read from it line by
    // line.
    site_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site_.start(u"python3"_s,
                {supportDir() + u"/shop_site.py"_s, u"--cert"_s, certDir_.path() + u"/server.pem"_s,
                 u"--key"_s, certDir_.path() + u"/server.key"_s, u"--sites-ini"_s, ini});
    QVERIFY(site_.waitForStarted());
    // Two lines are read; only the first, the HTTPS port, is kept. If the process exits first,
    // readLine gives an empty line, toInt gives 0 and the check below fails.
    for (int line = 0; line < 2; ++line) {
        while (site_.state() == QProcess::Running && !site_.canReadLine()) {
            site_.waitForReadyRead(200);
        }
        const int port = site_.readLine().trimmed().toInt();
        if (line == 0) {
            httpsPort_ = port;
        }
    }
    QVERIFY2(httpsPort_ > 0, "the sample site did not start");
    // The sites.ini path passed to the script is read only after both lines, and its hosts go into
    // the base context.
    baseContext_.site_hosts = qv::load_site_hosts(ini.toStdString());
    baseContext_.connect_timeout = std::chrono::seconds(5);
    baseContext_.stall_timeout = std::chrono::seconds(10);
}

void TestLibraryWindow::cleanupTestCase()
{
    // Closing stdin gives the script five seconds to end by itself before it is killed.
    site_.closeWriteChannel();
    if (!site_.waitForFinished(5000)) {
        site_.kill();
        site_.waitForFinished();
    }
}

void TestLibraryWindow::init()
{
    data_ = std::make_unique<qv::test::TempDataDir>();
    qv::CoreContext context = baseContext_;
    context.trash_dir = data_->path() / "trash";
    // The scoped context is installed before siteGet, so the mode switch already uses this test's
    // context.
    context_.emplace(std::move(context));
    // An empty price selects the page's own price (99.00) and title=original the first title, so
    // each test starts from the same product page whatever the previous one switched.
    siteGet(u"/__mode?review=ok&item=ok&pictures=relative&price=&title=original"_s);
    notices_ = std::make_unique<qv::ui::NoticeHook>();
    recollected_.clear();
}

void TestLibraryWindow::cleanup()
{
    // The window holds a reference to *service_ and must go first; collection_ is cleared before
    // main_, and the data directory is removed last, after everything that uses it is closed.
    window_.reset();
    collection_ = nullptr;
    main_.reset();
    browserWindow_.reset();
    service_.reset();
    notices_.reset();
    context_.reset();
    data_.reset();
}

QString TestLibraryWindow::siteGet(const QString& path) const
{
    // Goes through the application's own fetch_page, so mode switches use the same CA setup as the
    // collection. Callers ignore the returned page text.
    return qv::to_qstring(
        qv::fetch_page(u"https://127.0.0.1:%1%2"_s.arg(httpsPort_).arg(path).toStdString()));
}

void TestLibraryWindow::openWindow()
{
    // The service is made once per test and then kept; data written by fill() must already be on
    // disk when it is created.
    if (!service_) {
        service_ = std::make_unique<qv::library::LibraryService>(data_->path());
    }
    qv::library::LibraryHooks hooks;
    // recollect only records the addresses, so the button can be checked without starting a
    // collection.
    hooks.recollect = [this](const QString& addresses) { recollected_ = addresses; };
    // A fixed template makes the 复制文案 result predictable, e.g. "button item|129.00|119.00|<link>"
    // for 12900 cents with the 1000 coupon.
    hooks.postTemplate = [] { return u"{标题}|{现价}|{用券价格}|{推广链接}"_s; };
    hooks.validityPeriod = [] { return u"2026.1.1-2026.2.1"_s; };
    window_ = std::make_unique<qv::library::LibraryWindow>(*service_, std::move(hooks));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The list loads asynchronously; tests read rows only after the model reports ready.
    waitForList();
}

void TestLibraryWindow::waitForList() const
{
    QTRY_VERIFY_WITH_TIMEOUT(window_->model().ready(), kWaitMs);
}

void TestLibraryWindow::fill(const std::vector<qv::library::Observation>& observations)
{
    // A separate Library on the same data path; it is closed when this function returns, before
    // openWindow() opens the service.
    auto library = qv::library::Library::open(data_->path());
    QVERIFY(library);
    for (const auto& o : observations) {
        QVERIFY(library->record(o));
    }
}

QString TestLibraryWindow::cell(const QString& itemId, qv::library::Column column) const
{
    const auto& model = window_->model();
    // Column 0 holds the item id. Only rows currently in the model are searched, so a filtered-out
    // product reads as empty.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row, 0)).toString() == itemId) {
            return model.data(model.index(row, static_cast<int>(column))).toString();
        }
    }
    return {};
}

// Precondition: openWindow() has run, since the spy watches service_. The first call builds the
// main window, installs the card, reviews and collection with a fake browser, and fills the
// address field; later calls reuse them.
bool TestLibraryWindow::collect()
{
    if (!main_) {
        auto fake = std::make_unique<qv::test::FakeBrowser>();
        browserWindow_ = std::make_unique<qv::ui::BrowserWindow>(std::move(fake));
        main_ = std::make_unique<qv::ui::MainWindow>();
        qv::coupon::Card& card = qv::coupon::install_card(*main_);
        qv::reviews::ReviewsController& reviews = qv::reviews::install_reviews(*main_, *browserWindow_);
        collection_ = &qv::collect::install_collection(*main_, *browserWindow_, card, reviews);
        qv::ui::setEditText(main_->findChild<QWidget*>(u"cjdz"_s),
                            u"https://item.taobao.com/item.htm?id=600123456789"_s);
    }
    // Both spies are created before the click, and each wait is skipped when its signal already
    // arrived, so a signal emitted during the click is not missed.
    QSignalSpy recorded(service_.get(), &qv::library::LibraryService::recorded);
    QSignalSpy finished(collection_, &qv::collect::Collection::finished);
    QTest::mouseClick(main_->findChild<QPushButton*>(u"yjcj"_s), Qt::LeftButton);
    if (finished.isEmpty() && !finished.wait(kWaitMs)) {
        return false;
    }
    // The observation is written on the library's thread, after the collection.
    if (recorded.isEmpty() && !recorded.wait(kWaitMs)) {
        return false;
    }
    // The second argument of this call's recorded signal is read as a bool and returned as the
    // result; a page without a product still returns true (see the failed collection below).
    return recorded.first().at(1).toBool();
}

// ---------------------------------------------------------------------------------

void TestLibraryWindow::controlsAreNamedByTheirCaptions_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"搜索", "只看降价", "商品列表", "价格走势", "重新采集", "复制图片", "复制文案",
                             "打开文件夹", "删除", "导出…", "导入批量文件夹…"}) {
        // One row per caption; the caption is both the object name and the row name.
        QTest::newRow(name) << QString::fromUtf8(name);
    }
}

void TestLibraryWindow::controlsAreNamedByTheirCaptions()
{
    QFETCH(QString, name);
    openWindow();
    QCOMPARE(window_->windowTitle(), u"商品库"_s);
    QWidget* w = control<QWidget>(name);
    QCOMPARE(w->accessibleName(), name);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QCOMPARE(button->text(), name);
    }
}

void TestLibraryWindow::collectionsAgainstTheSiteBuildTheRowAndTheExport()
{
    openWindow();
    const QString id = u"600123456789"_s;
    // The five collections give 99.00, 87.00, 87.00, a failure and 90.50.
    QVERIFY(collect()); // 99.00, the page's own
    siteGet(u"/__mode?price=87.00"_s);
    QVERIFY(collect()); // a drop
    QVERIFY(collect()); // no change
    siteGet(u"/__mode?item=missing"_s);
    QVERIFY(collect()); // failed: the page has no product; recorded all the same
    siteGet(u"/__mode?item=ok&price=90.50"_s);
    QVERIFY(collect()); // a rise

    // Count waits for 5, which includes the failed collection; the rows are written on the
    // library's thread, so the model catches up later.
    QTRY_COMPARE_WITH_TIMEOUT(cell(id, qv::library::Column::Count), u"5"_s, kWaitMs);
    QCOMPARE(cell(id, qv::library::Column::Price), u"90.50"_s);
    QCOMPARE(cell(id, qv::library::Column::Lowest), u"87.00"_s);
    QCOMPARE(cell(id, qv::library::Column::Highest), u"99.00"_s);
    // Change compares with the last successful price, skipping the failure: 90.50 − 87.00 gives
    // ↑3.50.
    QCOMPARE(cell(id, qv::library::Column::Change), u"↑3.50"_s);
    QVERIFY(!cell(id, qv::library::Column::LastTime).isEmpty());

    const fs::path out = data_->path() / "导出.csv";
    window_->setChooser(
        [&](qv::library::LibraryWindow::Choice) { return QString::fromStdU16String(out.u16string()); });
    QSignalSpy done(window_.get(), &qv::library::LibraryWindow::actionDone);
    QTest::mouseClick(control<QPushButton>(u"导出…"_s), Qt::LeftButton);
    QVERIFY(done.wait(kWaitMs));
    const std::string bytes = readAll(out);
    // The export starts with the UTF-8 BOM, which is stripped before decoding.
    QVERIFY(bytes.rfind("\xEF\xBB\xBF", 0) == 0);
    const QString csv = QString::fromUtf8(bytes.substr(3));
    QStringList lines = csv.split(u"\r\n"_s, Qt::SkipEmptyParts);
    // One header line plus one line per collection: 1 + 5 = 6.
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines[0].startsWith(u"商品ID,时间,结果,原因,现价文本,现价,领券价格,用券价格,折扣率,标题,店铺"_s));
    QStringList prices;
    for (int i = 1; i < lines.size(); ++i) {
        // Field 5 is 现价; the failed collection leaves it empty.
        prices.append(lines[i].section(u',', 5, 5));
    }
    QCOMPARE(prices, (QStringList{u"99.00"_s, u"87.00"_s, u"87.00"_s, QString(), u"90.50"_s}));
    // lines[4] is the fourth collection, the failure: result 失败, a reason, and empty price text
    // and coupon prices.
    const QStringList failed = lines[4].split(u',');
    QCOMPARE(failed[2], u"失败"_s);
    QVERIFY(!failed[3].isEmpty()); // the reason
    QVERIFY(failed[4].isEmpty() && failed[6].isEmpty() && failed[7].isEmpty());
}

void TestLibraryWindow::renameOnTheSiteUpdatesTheTitleAndKeepsTheHistory()
{
    openWindow();
    const QString id = u"600123456789"_s;
    QVERIFY(collect());
    QTRY_VERIFY_WITH_TIMEOUT(cell(id, qv::library::Column::Title).startsWith(u"夏季纯棉短袖T恤男 宽松"_s),
                             kWaitMs);
    siteGet(u"/__mode?title=renamed"_s);
    QVERIFY(collect());
    QTRY_COMPARE_WITH_TIMEOUT(cell(id, qv::library::Column::Title), u"夏季纯棉短袖T恤男 新款改名"_s, kWaitMs);
    QCOMPARE(cell(id, qv::library::Column::Count), u"2"_s);
    // The rename updates the title of the same row, keyed by item id, and its history keeps both
    // collections.
    QCOMPARE(window_->model().rowCount(), 1);
}

void TestLibraryWindow::searchFilterAndSortDriveTheList()
{
    // Latest prices: 1001 drops from 50.00 to 40.00, 1002 rises from 90.00 to 99.00, and 2003 has
    // one observation at 1.00.
    fill({seen("1001", 100, 5000, "red scarf"), seen("1001", 200, 4000, "red scarf"),
          seen("1002", 150, 9000, "blue coat"), seen("1002", 250, 9900, "blue coat"),
          seen("2003", 300, 100, "green hat")});
    openWindow();
    QCOMPARE(window_->model().rowCount(), 3);

    auto* search = control<QLineEdit>(u"搜索"_s);
    QTest::keyClicks(search, u"coat"_s);
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().data(window_->model().index(0, 0)).toString(), u"1002"_s,
                              kWaitMs);
    search->clear();
    // "100" matches the ids 1001 and 1002 but no title, so search covers ids as well as titles.
    QTest::keyClicks(search, u"100"_s);
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 2, kWaitMs);
    search->clear();
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 3, kWaitMs);

    control<QCheckBox>(u"只看降价"_s)->click();
    // Only 1001 dropped; 1002 rose and 2003 has nothing to compare with.
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(cell(u"1001"_s, qv::library::Column::Change), u"↓10.00"_s, kWaitMs);
    control<QCheckBox>(u"只看降价"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 3, kWaitMs);

    // A click on the 现价 header sorts by it; a second click turns the order round.
    auto* table = control<QTableView>(u"商品列表"_s);
    QHeaderView* header = table->horizontalHeader();
    const int priceColumn = static_cast<int>(qv::library::Column::Price);
    const auto clickHeader = [&] {
        // Clicks ten pixels inside the 现价 section, in the header's viewport coordinates.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(priceColumn) + 10, header->height() / 2));
    };
    const auto firstId = [&] { return window_->model().data(window_->model().index(0, 0)).toString(); };
    clickHeader();
    QTRY_VERIFY_WITH_TIMEOUT(window_->model().query().sort == qv::library::Column::Price, kWaitMs);
    // The first direction is read from the query rather than assumed; by latest price, descending
    // puts 1002 (99.00) first and ascending puts 2003 (1.00) first.
    const bool descending = window_->model().query().descending;
    QTRY_COMPARE_WITH_TIMEOUT(firstId(), descending ? u"1002"_s : u"2003"_s, kWaitMs);
    clickHeader();
    QTRY_VERIFY_WITH_TIMEOUT(window_->model().query().descending != descending, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(firstId(), descending ? u"2003"_s : u"1002"_s, kWaitMs);
}

void TestLibraryWindow::chartShowsOnePointPerSuccessfulObservation()
{
    constexpr std::int64_t kDay = 86400;
    // Four observations, one failed (no price): each series should have 3 points.
    fill({seen("3001", kDay, 5000, "chart item"), seen("3001", 2 * kDay, {}, "chart item"),
          seen("3001", 3 * kDay, 4500, "chart item"), seen("3001", 4 * kDay, 4700, "chart item")});
    openWindow();
    auto* table = control<QTableView>(u"商品列表"_s);
    QSignalSpy done(window_.get(), &qv::library::LibraryWindow::actionDone);
    table->selectRow(0);
    // Selecting the row loads its history asynchronously; actionDone marks the chart as filled.
    QVERIFY(done.wait(kWaitMs));
    auto* chart = control<qv::library::PriceChart>(u"价格走势"_s);
    QCOMPARE(chart->pricePoints(), 3);
    QCOMPARE(chart->afterCouponPoints(), 3);
}

void TestLibraryWindow::longListShowsItsFirstPageThenEveryRowReadOnDemand()
{
    {
        auto library = qv::library::Library::open(data_->path());
        QVERIFY(library);
        // Straight into the tables in one transaction: 450 commits would only cost time.
        auto tx = library->db().begin();
        QVERIFY(tx);
        for (int i = 0; i < 450; ++i) {
            // Ids 900000 to 900449 are distinct, which the set check at the end relies on.
            QVERIFY(library->db().exec("INSERT INTO products(item_id, title) VALUES('" +
                                       std::to_string(900000 + i) + "', 'row " + std::to_string(i) + "')"));
        }
        QVERIFY(tx->commit());
        // The rows went straight into products, so the summaries the list reads are rebuilt before
        // the window opens.
        QVERIFY(library->refresh_summaries());
    }
    openWindow();
    auto& model = window_->model();
    // The first page is shown at once; the rest join when counted.
    QTRY_VERIFY_WITH_TIMEOUT(model.isCounted(), kWaitMs);
    QCOMPARE(model.rowCount(), 450);
    QVERIFY(window_->statusText().contains(u"450"_s));
    // A row of the last page is read when it is looked at, not before.
    QVERIFY(model.product(449) == nullptr);
    auto* table = control<QTableView>(u"商品列表"_s);
    table->scrollToBottom();
    QTRY_VERIFY_WITH_TIMEOUT(model.product(449) != nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!model.data(model.index(449, 0)).toString().isEmpty(), kWaitMs);
    QSet<QString> ids;
    // Scrolling to every row reads each page in turn; 450 distinct ids show that the pages have no
    // gaps or repeats.
    for (int row = 0; row < 450; ++row) {
        table->scrollTo(model.index(row, 0));
        QTRY_VERIFY_WITH_TIMEOUT(model.product(row) != nullptr, kWaitMs);
        ids.insert(model.data(model.index(row, 0)).toString());
    }
    QCOMPARE(ids.size(), 450);
}

void TestLibraryWindow::buttonsReuseTheProduct()
{
    qv::library::Observation o = seen("4001", 100, 12900, "button item");
    o.link = "https://s.click.example/abc";
    fill({o});
    openWindow();
    control<QTableView>(u"商品列表"_s)->selectRow(0);
    QSignalSpy done(window_.get(), &qv::library::LibraryWindow::actionDone);

    QTest::mouseClick(control<QPushButton>(u"复制文案"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty() && window_->statusText().startsWith(u"文案已复制"_s), kWaitMs);
    QCOMPARE(QApplication::clipboard()->text(), u"button item|129.00|119.00|https://s.click.example/abc"_s);

    QTest::mouseClick(control<QPushButton>(u"重新采集"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!recollected_.isEmpty(), kWaitMs);
    // The recollect addresses are the product address followed by its link, separated by a space.
    QCOMPARE(recollected_, u"https://item.taobao.com/item.htm?id=4001 https://s.click.example/abc"_s);

    // No card was saved for it: 复制图片 says so instead of copying something else.
    const int before = static_cast<int>(done.size());
    QTest::mouseClick(control<QPushButton>(u"复制图片"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(done.size() > before, kWaitMs);
    QCOMPARE(window_->statusText(), u"没有找到这个商品的优惠券图片"_s);
}

void TestLibraryWindow::deleteAsksFirstAndKeepsTheFiles()
{
    const fs::path card = data_->path() / "5001-item" / "优惠券.png";
    fs::create_directories(card.parent_path());
    std::ofstream(card) << "not really a png";
    qv::library::Observation o = seen("5001", 100, 1000, "to delete");
    const std::u8string u8 = card.u8string();
    // The card path is stored as UTF-8 bytes, so the non-ASCII file name survives.
    o.card = std::string(u8.begin(), u8.end());
    fill({o, seen("5002", 100, 1000, "to keep")});
    openWindow();
    QCOMPARE(window_->model().rowCount(), 2);
    auto* table = control<QTableView>(u"商品列表"_s);
    // Sorting by id puts 5001 in row 0, so the row to delete does not depend on the default order.
    table->sortByColumn(0, Qt::AscendingOrder);
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().data(window_->model().index(0, 0)).toString(), u"5001"_s,
                              kWaitMs);
    table->selectRow(0);

    QStringList asked;
    bool answer = false;
    // The asker records each question and returns the current answer: false on the first click,
    // true on the second.
    window_->setAsker([&](const QString& question) {
        asked.append(question);
        return answer;
    });
    QTest::mouseClick(control<QPushButton>(u"删除"_s), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QTest::qWait(200); // nothing was sent to the library's thread: nothing can change
    QCOMPARE(window_->model().rowCount(), 2);

    answer = true;
    QSignalSpy done(window_.get(), &qv::library::LibraryWindow::actionDone);
    QTest::mouseClick(control<QPushButton>(u"删除"_s), Qt::LeftButton);
    QVERIFY(done.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 1, kWaitMs);
    QCOMPARE(window_->model().data(window_->model().index(0, 0)).toString(), u"5002"_s);
    // Deleting the product removes its row but leaves its card file on disk.
    QVERIFY(fs::exists(card));
}

void TestLibraryWindow::importAddsABatchFolder()
{
    openWindow();
    const fs::path out = data_->path() / "批量";
    fs::create_directories(out);
    // A BOM, a header and two rows; the second is a failure with empty price fields.
    std::ofstream(out / fs::path(u8"批量汇总.csv"), std::ios::binary)
        << "\xEF\xBB\xBF商品ID,标题,店铺,价格,优惠券,券后价,评论数,图片数,GIF数,状态,原因\r\n"
           "880000000001,import one,shop,12.10,3,9.1,0,0,0,完成,\r\n"
           "880000000002,import two,shop,,,,0,0,0,失败,商品页面无法打开\r\n";
    window_->setChooser([&](qv::library::LibraryWindow::Choice choice) {
        // Only the ImportFolder choice returns a folder; any other choice gets an empty string.
        return choice == qv::library::LibraryWindow::Choice::ImportFolder
                   ? QString::fromStdU16String(out.u16string())
                   : QString();
    });
    QSignalSpy done(window_.get(), &qv::library::LibraryWindow::actionDone);
    QTest::mouseClick(control<QPushButton>(u"导入批量文件夹…"_s), Qt::LeftButton);
    QVERIFY(done.wait(kWaitMs));
    QCOMPARE(window_->statusText(), u"已导入 2 次采集记录"_s);
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 2, kWaitMs);
    QCOMPARE(cell(u"880000000001"_s, qv::library::Column::Price), u"12.10"_s);
    // The failed row's empty price stays empty in the list.
    QCOMPARE(cell(u"880000000002"_s, qv::library::Column::Price), QString());
}

void TestLibraryWindow::damagedDatabaseIsReportedAndRestored()
{
    {
        auto library = qv::library::Library::open(data_->path());
        QVERIFY(library);
        QVERIFY(library->record(seen("6001", 100, 1000, "in the backup")));
        // An interval of zero makes a backup due at once; the result must be present and true, so
        // the backup holds only 6001.
        auto made = library->backup_if_due(std::chrono::seconds(0));
        QVERIFY(made && *made);
        QVERIFY(library->record(seen("6002", 200, 1000, "after the backup")));
    }
    const fs::path file = qv::library::database_file(data_->path());
    // 4096 'x' bytes replace the database file, which was closed when the block above ended.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    openWindow();
    // Exactly one notice, naming the damaged copy and the one product restored.
    QTRY_COMPARE_WITH_TIMEOUT(notices_->notices().size(), 1, kWaitMs);
    const QString message = notices_->notices().first().message;
    QVERIFY2(message.contains(u"商品库.损坏.sqlite"_s) && message.contains(u"1 个商品"_s),
             qPrintable(message));
    QVERIFY(fs::exists(qv::library::damaged_file(data_->path())));
    // Restoring from the backup brings back 6001; 6002, recorded after the backup, is gone.
    QTRY_COMPARE_WITH_TIMEOUT(window_->model().rowCount(), 1, kWaitMs);
    QCOMPARE(cell(u"6001"_s, qv::library::Column::Title), u"in the backup"_s);
}

// QTEST_MAIN creates the QApplication that the widgets and clipboard need; the moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLibraryWindow)
#include "qtest_library_window.moc"
