// The one-click collection on the real main window, offscreen, against the sample shop
// site (tests/support/shop_site.py) over HTTPS with a test CA.

#include "collect/collection.h"
#include "reviews/browser_logic.h"

#include "common/context.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "coupon/card.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Reads the support folder from QUORVIX_TEST_SUPPORT when set; an empty value counts as unset and
// falls back to the folder compiled in as QUORVIX_TEST_SUPPORT_DIR.
QString supportDir()
{
    const QByteArray env = qgetenv("QUORVIX_TEST_SUPPORT");
    return env.isEmpty() ? QStringLiteral(QUORVIX_TEST_SUPPORT_DIR) : QString::fromLocal8Bit(env);
}

// Copies a qv::Bytes into a QByteArray so the run's pictures can be compared with QCOMPARE against
// what the picture boxes hold.
QByteArray asBytes(const qv::Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Reads a whole file in binary through a std::filesystem path; a file that cannot be opened gives
// an empty range and so an empty array.
QByteArray fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Reads through qv::read_file with a program-style path such as "C:\\Quorvix\\zt.jpg". The checks
// in this file pair those paths with files under data_->drive_c(), unlike fileBytes, which takes
// the real path.
QByteArray programFile(const char* programPath)
{
    const qv::Bytes bytes = qv::read_file(programPath);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A small picture to put into a box before a collection that should empty it.
QByteArray somePicture()
{
    // Any picture that decodes will do: it only has to make hasImage() true before a run that is
    // expected to empty or keep the box.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Checks only the leading signature bytes, so this tells the format apart but not whether the rest
// of the file is whole.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xff\xd8\xff");
}
bool isPng(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

// The exact text the review box must hold for a left press to empty it; any other text, longer or
// shorter, stays.
const QString kHint = u"因淘宝限制，采集失败，请点击左边图片框，手动上传！"_s;

} // namespace

// Every slot gets a fresh data folder, core context, notice hook and pair of windows from init(),
// and loses them in cleanup(). The sample site process and its certificates are shared by all
// slots from initTestCase() to cleanupTestCase().
class TestCollection final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void collectsAProduct_data();
    void collectsAProduct();
    void cutsFieldsFromTheFetchedPageWhenThePageFileCannotBeWritten();
    void missingProductPageLeavesProductFieldsEmpty();
    void emptyAddressStopsAfterTheResets_data();
    void emptyAddressStopsAfterTheResets();
    void addressWithoutAnItemIdIsRefused_data();
    void addressWithoutAnItemIdIsRefused();
    void failedProductPageKeepsTheFields_data();
    void failedProductPageKeepsTheFields();
    void windowKeepsRunningWhileAHostNeverAnswers();
    void unreadPictureIsNamedAndTheCollectionGoesOn();
    void unwritablePictureIsNamedAndTheCardShowsWhatWasRead();
    void closingTheWindowEndsACollection();
    void clickDuringACollectionStartsNoSecondOne();
    void manyComposedPicturesAreEmptiedThenTheCollectionGoesOn();
    void clearButtonsEmptyTheirBoxes();
    void leftPressOnReviewBoxEmptiesOnlyTheExactHint_data();
    void leftPressOnReviewBoxEmptiesOnlyTheExactHint();
    void priceButtonRunsThePriceStep_data();
    void priceButtonRunsThePriceStep();

private:
    // Finds a child of the main window by object name, so it is only usable between init() and
    // cleanup() while main_ is set.
    template <class T> T* control(const char* name) const { return qv::ui::child<T>(main_.get(), name); }
    // Goes through qv::ui::editText so the same call reads a QLineEdit such as cjdz and a
    // QPlainTextEdit such as bjpl.
    QString text(const char* name) const { return qv::ui::editText(control<QWidget>(name)); }
    void setText(const char* name, const QString& value)
    {
        qv::ui::setEditText(control<QWidget>(name), value);
    }
    QString siteGet(const QString& path) const;
    bool modesSet(const QString& query) const;
    void clickCollect();
    // Clicks yjcj and waits until the run has ended; true when it handed the item over.
    bool collect(int timeoutMs = 20000);
    // Every pane of 状态条1 in order; tests compare the whole list, so an extra pane fails them as
    // surely as wrong text.
    QStringList status() const { return control<qv::ui::StatusBar>("状态条1")->paneTexts(); }

    // Holds the test CA, the server key and certificate, and the sites.ini the site writes; it
    // must outlive every fetch, since QUORVIX_EXTRA_CA_FILE points into it.
    QTemporaryDir certDir_;
    // The Python sample site: its first two stdout lines are its HTTPS and HTTP ports, and it ends
    // when its input is closed.
    QProcess site_;
    int httpsPort_ = 0;
    int httpPort_ = 0;
    qv::SiteHosts siteHosts_;

    // Recreated for each slot, so files a test leaves under drive_c never reach the next one.
    std::unique_ptr<qv::test::TempDataDir> data_;
    qv::CoreContext baseContext_; // the sample site's hosts and short waits
    // Optional so init() can emplace a context built from baseContext_ plus this slot's trash
    // folder, and cleanup() can end it before data_ goes away.
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::ui::NoticeHook> notices_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> browserWindow_;
    // Not owning: the fake is moved into browserWindow_, so this pointer is valid only while
    // browserWindow_ lives, and cleanup() clears it.
    qv::test::FakeBrowser* browser_ = nullptr;
    // Not owning: install_collection returns a reference tied to main_.
    qv::collect::Collection* collection_ = nullptr;
};

// Order matters: the CA must exist before the site starts with its certificate, and the ports must
// be read before sites.ini is loaded and checked against them.
void TestCollection::initTestCase()
{
    QVERIFY(certDir_.isValid());
    // QProcess::execute returns the script's exit code, or a negative value if bash could not
    // start or crashed, so anything but 0 stops the whole case.
    QCOMPARE(QProcess::execute(u"bash"_s, {supportDir() + u"/make_test_ca.sh"_s, certDir_.path()}), 0);
    // Set before any fetch so the program's HTTPS requests accept the site's certificate, signed
    // by the test CA.
    qputenv("QUORVIX_EXTRA_CA_FILE", (certDir_.path() + u"/ca.pem"_s).toLocal8Bit());

    const QString ini = certDir_.path() + u"/sites.ini"_s;
    // Forwards the site's stderr to the test's own, leaving stdout free for reading the two port
    // lines.
    site_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site_.start(u"python3"_s,
                {supportDir() + u"/shop_site.py"_s, u"--cert"_s, certDir_.path() + u"/server.pem"_s,
                 u"--key"_s, certDir_.path() + u"/server.key"_s, u"--sites-ini"_s, ini});
    QVERIFY(site_.waitForStarted());
    // Waits for a whole line; if the site exits first the loop ends, readLine gives an empty line,
    // toInt gives 0, and the QVERIFY2 below reports it.
    while (site_.state() == QProcess::Running && !site_.canReadLine()) {
        site_.waitForReadyRead(200);
    }
    httpsPort_ = site_.readLine().trimmed().toInt();
    while (site_.state() == QProcess::Running && !site_.canReadLine()) {
        site_.waitForReadyRead(200);
    }
    httpPort_ = site_.readLine().trimmed().toInt();
    QVERIFY2(httpsPort_ > 0 && httpPort_ > 0, "the sample site did not start");

    siteHosts_ = qv::load_site_hosts(ini.toStdString());
    QCOMPARE(QString::fromStdString(siteHosts_.taobao_item), u"127.0.0.1:%1"_s.arg(httpsPort_));
    baseContext_.site_hosts = siteHosts_;
    // Short waits so the failure rows end within the tests' 20-second signal waits.
    baseContext_.connect_timeout = std::chrono::seconds(5);
    baseContext_.stall_timeout = std::chrono::seconds(10);
}

void TestCollection::cleanupTestCase()
{
    site_.closeWriteChannel(); // the site ends at the end of its input
    // Gives the site five seconds to end by itself before killing it and waiting for it to go.
    if (!site_.waitForFinished(5000)) {
        site_.kill();
        site_.waitForFinished();
    }
}

// The modes are set back to their defaults and the site's request log is cleared, because earlier
// slots switch modes such as item=hang and later counts of item.htm requests start from zero.
void TestCollection::init()
{
    data_ = std::make_unique<qv::test::TempDataDir>();
    qv::CoreContext context = baseContext_;
    context.trash_dir = data_->path() / "trash";
    context_.emplace(std::move(context));
    QVERIFY(modesSet(u"review=ok&item=ok&pictures=relative"_s));
    siteGet(u"/__requests?clear=1"_s);

    // The hook is made before either window, and notices() is read by the tests after a run to
    // count what the user was shown.
    notices_ = std::make_unique<qv::ui::NoticeHook>();
    auto fake = std::make_unique<qv::test::FakeBrowser>();
    browser_ = fake.get();
    // The fake is moved into the browser window; browser_ keeps a raw pointer to check navigations
    // and to drive the review load.
    browserWindow_ = std::make_unique<qv::ui::BrowserWindow>(std::move(fake));
    main_ = std::make_unique<qv::ui::MainWindow>();
    // The card and the review controller are installed first because install_collection takes both
    // by reference.
    qv::coupon::Card& card = qv::coupon::install_card(*main_);
    qv::reviews::ReviewsController& reviews = qv::reviews::install_reviews(*main_, *browserWindow_);
    collection_ = &qv::collect::install_collection(*main_, *browserWindow_, card, reviews);
    main_->show();
    // Waits until the window is exposed so QTest mouse clicks reach its buttons.
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

// Torn down in roughly the reverse of init: the main window, into which the collection was
// installed with a reference to browserWindow_, goes first, and the context, whose trash_dir lies
// inside data_, goes before data_.
void TestCollection::cleanup()
{
    main_.reset();
    browserWindow_.reset();
    browser_ = nullptr;
    collection_ = nullptr;
    notices_.reset();
    context_.reset();
    data_.reset();
}

// Goes through the program's own fetch_page over HTTPS on the site's port, so control requests
// such as /__mode use the same CA and client as the collection.
QString TestCollection::siteGet(const QString& path) const
{
    return qv::to_qstring(
        qv::fetch_page(u"https://127.0.0.1:%1%2"_s.arg(httpsPort_).arg(path).toStdString()));
}

// The site lists its modes after a switch: each one asked for must be among them, or the
// collection would meet the old mode.
bool TestCollection::modesSet(const QString& query) const
{
    // Example: "review=ok&item=ok&pictures=relative" splits into three modes, and each must appear
    // in the listing followed by a newline, so "item=ok" is not satisfied by a longer mode name
    // starting with it.
    const QString listing = siteGet(u"/__mode?"_s + query);
    const QStringList modes = query.split(u'&');
    return std::all_of(modes.begin(), modes.end(),
                       [&](const QString& mode) { return listing.contains(mode + u'\n'); });
}

void TestCollection::clickCollect()
{
    // A real mouse click: Qt delivers no mouse events to a disabled button, which
    // clickDuringACollectionStartsNoSecondOne relies on.
    QTest::mouseClick(control<QPushButton>("yjcj"), Qt::LeftButton);
}

bool TestCollection::collect(int timeoutMs)
{
    // The spy exists before the click so a finished emitted during the click itself, as on a
    // refused address, is caught and no wait is needed.
    QSignalSpy finished(collection_, &qv::collect::Collection::finished);
    clickCollect();
    // False here also covers a run that sends no finished within the timeout, not only one that
    // ends with false.
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        return false;
    }
    // Exactly one finished is expected; its first argument is whether the run handed the item
    // over.
    return finished.size() == 1 && finished.first().first().toBool();
}

void TestCollection::collectsAProduct_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("picturesMode");
    QTest::addColumn<QString>("itemHost");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("coupon");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("tmall");

    const QString taobaoTitle = u"夏季纯棉短袖T恤男 宽松圆领半袖打底衫"_s;
    const QString tmallTitle = u"304不锈钢保温杯 大容量便携水杯 男女学生杯子"_s;
    // Extra parameters before and after id are dropped; only the id reaches the rewritten address.
    QTest::newRow("taobao address with an id and more parameters")
        << u"https://item.taobao.com/item.htm?spm=a230r.1.14.1&id=520000000001&ns=1"_s << u"relative"_s
        << u"127.0.0.1"_s << u"520000000001"_s << taobaoTitle << u"棉语小铺"_s << u"99.00"_s << u"49"_s
        << u"50"_s << false;
    QTest::newRow("taobao page with https picture addresses")
        << u"https://item.taobao.com/item.htm?id=52000000001"_s << u"https"_s << u"127.0.0.1"_s
        << u"52000000001"_s << taobaoTitle << u"棉语小铺"_s << u"99.00"_s << u"49"_s << u"50"_s << false;
    QTest::newRow("tmall address with skuId after the id")
        << u"https://detail.tmall.com/item.htm?spm=a1&id=123456789012&skuId=4"_s << u"relative"_s
        << u"localhost"_s << u"123456789012"_s << tmallTitle << u"暖居家居旗舰店"_s << u"79.00-99.00"_s
        << u"39"_s << u"40"_s << true;
    QTest::newRow("tmall page with https picture addresses")
        << u"https://detail.tmall.com/item.htm?id=600000000002"_s << u"https"_s << u"localhost"_s
        << u"600000000002"_s << tmallTitle << u"暖居家居旗舰店"_s << u"79.00-99.00"_s << u"39"_s << u"40"_s
        << true;
}

// Checks one run end to end: the state during the fetch, the resets, the rewritten address, the
// text and picture fields, the prices, the typed run handed on, the page file and the single
// review navigation.
void TestCollection::collectsAProduct()
{
    QFETCH(QString, address);
    QFETCH(QString, picturesMode);
    QFETCH(QString, itemHost);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, shop);
    QFETCH(QString, price);
    QFETCH(QString, coupon);
    QFETCH(QString, after);
    QFETCH(bool, tmall);
    // Each row chooses whether the product page gives its pictures as relative or as https
    // addresses.
    QVERIFY(modesSet(u"pictures="_s + picturesMode));

    // State that the collection resets.
    browserWindow_->show();
    setText("bjpl", u"上次的评语"_s);
    setText("换图采集", u"1"_s);
    setText("bctjy", u"0"_s);
    control<QWidget>("syz")->move(200, 300);
    control<QWidget>("wxt")->move(173, 300);
    // Not a picture: for the Taobao rows the run must replace it with the main picture.
    control<qv::ui::PictureBox>("店标")->setPicture(QByteArray("not a picture"));

    QTest::keyClicks(control<QLineEdit>("cjdz"), address);
    QSignalSpy finished(collection_, &qv::collect::Collection::finished);
    // Clicked directly rather than through collect() so the state while the page is fetched can be
    // checked before waiting.
    clickCollect();

    // The click has returned while the page is being fetched; the run holds yjcj.
    QVERIFY(collection_->running());
    QVERIFY(!control<QPushButton>("yjcj")->isEnabled());
    // The click has not blocked: it returned with the run still fetching and this status shown.
    QCOMPARE(status(), QStringList{u"一键采集中，正在读取商品页面，请稍等！"_s});
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), true);

    // Hidden by the run although it was shown at the start of this test.
    QVERIFY(!browserWindow_->isVisible());
    // The review flow has the item now and says so.
    QCOMPARE(status(), QStringList{u"一键采集中，正在加载评论，请稍等！"_s});
    QCOMPARE(control<qv::ui::StatusBar>("状态条1")->paneWidths(), QList<int>{500});
    QCOMPARE(text("换图采集"), u"0"_s);
    QCOMPARE(text("bctjy"), u"1"_s);
    QCOMPARE(text("bjpl"), QString());
    QVERIFY(control<QPushButton>("hypt")->isEnabled());
    QVERIFY(control<QPushButton>("cxsc")->isEnabled());
    // Moved to fixed places whatever positions the test gave them before the click.
    QCOMPARE(control<QWidget>("syz")->pos(), QPoint(78, 454));
    QCOMPARE(control<QWidget>("wxt")->pos(), QPoint(51, 454));
    QVERIFY(control<QPushButton>("yjcj")->isEnabled());

    QCOMPARE(text("cjdz"), u"https://%1:%2/item.htm?id=%3"_s.arg(itemHost).arg(httpsPort_).arg(id));
    // The id is also put into hqddtbid on the browser window for the review stage.
    QCOMPARE(qv::ui::editText(qv::ui::child<QWidget>(browserWindow_.get(), "hqddtbid")), id);

    QCOMPARE(text("gspbt"), title);
    QCOMPARE(control<qv::ui::TransparentLabel>("lqspbt")->caption(), title);
    QCOMPARE(text("gbt"), shop);
    QCOMPARE(control<qv::ui::TransparentLabel>("店名")->caption(), shop);

    // zt.jpg keeps its name whatever the format: the Tmall rows get a PNG from the site and the
    // Taobao rows a JPEG.
    const QByteArray mainPicture = programFile("C:\\Quorvix\\zt.jpg");
    QVERIFY(tmall ? isPng(mainPicture) : isJpeg(mainPicture));
    auto* productBox = control<qv::ui::PictureBox>("lqspt");
    QCOMPARE(productBox->picture(), mainPicture);
    QCOMPARE(productBox->image().size(), QSize(400, 400));
    auto* logoBox = control<qv::ui::PictureBox>("店标");
    // Only Tmall pages give a logo: for Taobao no logo.jpg is written and the logo box shows the
    // main picture instead.
    if (tmall) {
        const QByteArray logo = programFile("C:\\Quorvix\\logo.jpg");
        QVERIFY(isPng(logo));
        QCOMPARE(logoBox->picture(), logo);
        QCOMPARE(logoBox->image().size(), QSize(60, 60));
    } else {
        QVERIFY(!qv::file_exists("C:\\Quorvix\\logo.jpg"));
        QCOMPARE(logoBox->picture(), mainPicture);
    }
    // The run makes the 原图 folder under Quorvix.
    QVERIFY(fs::is_directory(data_->drive_c() / "Quorvix" / "原图"));

    // Width is the caption's length as from_qstring encodes it, times label_point_size, plus 30; a
    // caption of 11 such bytes at point size 11 gives 151.
    auto* priceLabel = control<qv::ui::TransparentLabel>("lqxj");
    QCOMPARE(priceLabel->caption(), u"现价："_s + price);
    QCOMPARE(priceLabel->width(), static_cast<int>(qv::from_qstring(priceLabel->caption()).size()) *
                                          qv::coupon::label_point_size(priceLabel) +
                                      30);
    QCOMPARE(text("gxj"), price);
    // The same numbers priceButtonRunsThePriceStep expects for rate 0.5: 99.00 gives 49 and 50,
    // and 79.00-99.00 gives 39 and 40.
    QCOMPARE(text("gjg"), coupon);
    QCOMPARE(text("gqj"), after);
    QCOMPARE(control<qv::ui::TransparentLabel>("lqq")->caption(), coupon);
    QCOMPARE(control<qv::ui::TransparentLabel>("lqqhj")->caption(), after);

    // The run hands the product on as typed values, the same as the boxes show.
    const qv::collect::ProductRun& run = collection_->lastRun();
    QCOMPARE(qv::to_qstring(run.item_id), id);
    QCOMPARE(run.kind, tmall ? qv::collect::ShopKind::Tmall : qv::collect::ShopKind::Taobao);
    QCOMPARE(qv::to_qstring(run.fields.title), title);
    QCOMPARE(qv::to_qstring(run.fields.shop_name), shop);
    QCOMPARE(qv::to_qstring(run.fields.price), price);
    QCOMPARE(qv::to_qstring(run.prices.coupon), coupon);
    QCOMPARE(qv::to_qstring(run.prices.after), after);
    QCOMPARE(asBytes(run.main_picture), mainPicture);
    QCOMPARE(asBytes(run.logo), logoBox->picture());
    // A run whose pictures were all read and written names no picture problems.
    QVERIFY(run.picture_problems.empty());

    // The page file holds the page as the program received it (GBK).
    const QByteArray pageFile = fileBytes(data_->drive_c() / "t.txt");
    // The title is encoded with from_qstring before searching, so the check matches the GBK bytes
    // of the page rather than UTF-8.
    QVERIFY(pageFile.contains(qv::from_qstring(u"<title>"_s + title).c_str()));

    // The only navigation is page 1 of the review list for this id on the site's HTTPS port, which
    // the review stage opens once the item is handed over.
    QCOMPARE(browser_->navigations(),
             QStringList{
                 u"https://127.0.0.1:%1/feedRateList.htm?auctionNumId=%2&currentPageNum=1"_s.arg(httpsPort_)
                     .arg(id)});
    // A run that succeeds shows no notice.
    QVERIFY(notices_->notices().isEmpty());
}

void TestCollection::cutsFieldsFromTheFetchedPageWhenThePageFileCannotBeWritten()
{
    // A folder where the page file should be: nothing can be written there or read back.
    fs::create_directories(data_->drive_c() / "t.txt" / "locked");
    // Fields, prices and picture come from the page held in memory, so they are filled though
    // t.txt is a folder.
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);
    QVERIFY(collect());

    QCOMPARE(text("gspbt"), u"夏季纯棉短袖T恤男 宽松圆领半袖打底衫"_s);
    QCOMPARE(text("gbt"), u"棉语小铺"_s);
    QCOMPARE(text("gxj"), u"99.00"_s);
    QVERIFY(control<qv::ui::PictureBox>("lqspt")->hasImage());
}

// The site serves a page that has a title but no product: the run still succeeds, and the fields
// it cannot find are emptied rather than kept.
void TestCollection::missingProductPageLeavesProductFieldsEmpty()
{
    QVERIFY(modesSet(u"item=missing"_s));
    // Filled beforehand to show that, unlike in failedProductPageKeepsTheFields, they are cleared.
    setText("gbt", u"上一个店"_s);
    control<qv::ui::PictureBox>("lqspt")->setPicture(somePicture());
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);
    // The page has a title: it is a product page without a product, collected as such.
    QVERIFY(collect());

    QCOMPARE(text("gspbt"), u"亲，您查看的宝贝不存在"_s);
    QCOMPARE(text("gbt"), QString());
    QCOMPARE(control<qv::ui::TransparentLabel>("店名")->caption(), QString());
    QVERIFY(!control<qv::ui::PictureBox>("lqspt")->hasImage());
    QVERIFY(!control<qv::ui::PictureBox>("店标")->hasImage());
    // zt.jpg is written but empty, as no main picture was found.
    QVERIFY(qv::file_exists("C:\\Quorvix\\zt.jpg"));
    QCOMPARE(programFile("C:\\Quorvix\\zt.jpg"), QByteArray());
    QCOMPARE(control<qv::ui::TransparentLabel>("lqxj")->caption(), u"现价："_s);
    // No price gives 0 and 0, matching the "no price" row of the price step.
    QCOMPARE(text("gjg"), u"0"_s);
    QCOMPARE(text("gqj"), u"0"_s);
    // The review stage still starts once for a page that was collected.
    QCOMPARE(browser_->navigations().size(), 1);
}

void TestCollection::emptyAddressStopsAfterTheResets_data()
{
    QTest::addColumn<bool>("clearFolder");
    QTest::newRow("zdqkhct ticked empties the composed pictures") << true;
    QTest::newRow("zdqkhct unticked keeps them") << false;
}

// The resets happen before the address check: the review box, 换图采集, syz and, when zdqkhct is
// ticked, the composed pictures are reset although nothing is fetched.
void TestCollection::emptyAddressStopsAfterTheResets()
{
    QFETCH(bool, clearFolder);
    const fs::path composed = data_->drive_c() / "Quorvix" / "合成图";
    // A sub-folder with files beside it shows that emptying removes only files.
    fs::create_directories(composed / "keep");
    std::ofstream(composed / "1.gif") << "GIF89a";
    std::ofstream(composed / "2.gif") << "GIF89a";
    control<QCheckBox>("zdqkhct")->setChecked(clearFolder);
    // Set beforehand to show it is left alone when the address check stops the run.
    qv::ui::setEditText(qv::ui::child<QWidget>(browserWindow_.get(), "hqddtbid"), u"520000000001"_s);
    setText("bjpl", u"上次的评语"_s);
    setText("换图采集", u"1"_s);
    control<QWidget>("syz")->move(200, 300);
    // Set beforehand to show the status is not touched when the address is empty.
    qv::ui::showStatus(control<qv::ui::StatusBar>("状态条1"), u"一键采集完成！"_s, 500);

    QVERIFY(!collect());

    QCOMPARE(notices_->notices().size(), 1);
    QCOMPARE(notices_->notices()[0].message, u"请先输入商品地址！"_s);
    // A timeout of 0 is the notice that stays, as for the failures below.
    QCOMPARE(notices_->notices()[0].timeoutMs, 0);
    // Nothing ran: the status says what it said before the click.
    QCOMPARE(status(), QStringList{u"一键采集完成！"_s});
    QCOMPARE(control<qv::ui::StatusBar>("状态条1")->paneWidths(), QList<int>{500});
    QCOMPARE(text("bjpl"), QString());
    QCOMPARE(text("换图采集"), u"0"_s);
    QCOMPARE(control<QWidget>("syz")->pos(), QPoint(78, 454));
    QCOMPARE(fs::exists(composed / "1.gif"), !clearFolder);
    QCOMPARE(fs::exists(composed / "2.gif"), !clearFolder);
    QVERIFY(fs::is_directory(composed / "keep"));

    // Nothing past the address check.
    QCOMPARE(text("cjdz"), QString());
    QCOMPARE(qv::ui::editText(qv::ui::child<QWidget>(browserWindow_.get(), "hqddtbid")), u"520000000001"_s);
    QVERIFY(browser_->navigations().isEmpty());
    QVERIFY(!qv::file_exists("C:\\t.txt"));
    QVERIFY(!siteGet(u"/__requests"_s).contains(u"/item.htm"_s));
    QVERIFY(control<QPushButton>("yjcj")->isEnabled());
}

// The id of a typed or pasted address is 1 to 20 digits, as in a batch list: anything
// else (a formula, letters, no id at all) is refused before any request, and never
// reaches the review table.
void TestCollection::addressWithoutAnItemIdIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("formula as the id") << u"https://item.taobao.com/item.htm?id==1+1"_s;
    QTest::newRow("letters as the id") << u"https://item.taobao.com/item.htm?id=abc"_s;
    QTest::newRow("21 digits") << u"https://item.taobao.com/item.htm?id=123456789012345678901"_s;
    QTest::newRow("no id, the address's end a formula") << u"https://x.example/=HYPERLINK(1)"_s;
    QTest::newRow("bare formula") << u"=1+1"_s;
}

void TestCollection::addressWithoutAnItemIdIsRefused()
{
    QFETCH(QString, address);
    // Read first so the count of item.htm requests can be compared without relying on the log
    // being empty.
    const QString requestsBefore = siteGet(u"/__requests"_s);
    setText("gspbt", u"上一个商品"_s);
    // Set as one paste rather than typed key by key.
    setText("cjdz", address);
    QVERIFY(!collect());

    QCOMPARE(notices_->notices().size(), 1);
    QCOMPARE(notices_->notices()[0].message,
             u"商品地址中找不到商品编号（id=后的 1 到 20 位数字），请检查地址"_s);
    // Unlike an empty address, a bad id does change the status, to the failed run.
    QCOMPARE(status(), QStringList{u"一键采集失败"_s});
    QCOMPARE(text("gspbt"), u"上一个商品"_s);
    QVERIFY(browser_->navigations().isEmpty());
    // No new product page request was made for the refused address.
    QCOMPARE(siteGet(u"/__requests"_s).count(u"/item.htm"_s), requestsBefore.count(u"/item.htm"_s));
    QVERIFY(control<QPushButton>("yjcj")->isEnabled());
}

namespace {

// Builds the expected message with the program's own describe_failure and the GBK label 商品页面, so
// these rows check that the run reports this outcome and not its wording; status 0 is used for
// errors that are not HTTP ones.
QString failure(qv::FetchError error, long status = 0)
{
    qv::FetchOutcome outcome;
    outcome.error = error;
    outcome.http_status = status;
    return qv::to_qstring(qv::describe_failure(outcome, qv::utf8_to_gbk("商品页面")));
}

} // namespace

void TestCollection::failedProductPageKeepsTheFields_data()
{
    QTest::addColumn<QString>("itemMode"); // the sample site's product page
    QTest::addColumn<QString>("host");     // "site", "closed" (refused) or "silent" (never served)
    QTest::addColumn<bool>("pageFile");    // the page arrived and is kept in the page file
    QTest::addColumn<QString>("message");

    // closed points taobao_item at a port the site reports as closed; silent points it at the
    // local QTcpServer that never serves.
    QTest::newRow("connection refused")
        << u"ok"_s << u"closed"_s << false << failure(qv::FetchError::ConnectionRefused);
    QTest::newRow("server that never completes the handshake")
        << u"ok"_s << u"silent"_s << false << failure(qv::FetchError::TimedOut);
    QTest::newRow("request that is never answered")
        << u"hang"_s << u"site"_s << false << failure(qv::FetchError::TimedOut);
    QTest::newRow("HTTP 500") << u"status500"_s << u"site"_s << false
                              << failure(qv::FetchError::HttpStatus, 500);
    QTest::newRow("empty page") << u"empty"_s << u"site"_s << false << failure(qv::FetchError::EmptyBody);
    // Only this row gets a page, so only this row leaves t.txt behind, with its own message.
    QTest::newRow("page without any product marker")
        << u"changed"_s << u"site"_s << true
        << u"商品页面已经打开，但其中找不到商品的标题、店名、图片和价格，网站的页面可能已经改版，请检查地址或稍后重试"_s;
}

void TestCollection::failedProductPageKeepsTheFields()
{
    QFETCH(QString, itemMode);
    QFETCH(QString, host);
    QFETCH(bool, pageFile);
    QFETCH(QString, message);
    QVERIFY(modesSet(u"item="_s + itemMode));

    // A listening socket that is never served: connections queue in the backlog and
    // the TLS handshake gets no answer.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Copies the slot's context and shortens both waits to two seconds so the timeout rows end
    // well inside collect()'s 20 seconds; faultyHost keeps it in place until the test returns.
    qv::CoreContext context = qv::core_context();
    context.connect_timeout = std::chrono::seconds(2);
    context.stall_timeout = std::chrono::seconds(2);
    qv::SiteHosts hosts = siteHosts_;
    if (host == u"closed"_s) {
        // The site names a port on which nothing listens, so the connection is refused.
        hosts.taobao_item = "127.0.0.1:" + siteGet(u"/__closed_port"_s).trimmed().toStdString();
    } else if (host == u"silent"_s) {
        // The server stays listening until the end of this function, so connections reach it and
        // wait unanswered.
        hosts.taobao_item = "127.0.0.1:" + std::to_string(server.serverPort());
    }
    context.site_hosts = hosts;
    qv::ScopedCoreContext faultyHost(std::move(context));

    setText("gspbt", u"上一个商品"_s);
    setText("gbt", u"上一个店"_s);
    setText("gxj", u"10"_s);
    setText("gjg", u"5"_s);
    setText("gqj", u"5"_s);
    control<qv::ui::PictureBox>("lqspt")->setPicture(somePicture());
    control<qv::ui::PictureBox>("店标")->setPicture(somePicture());
    // Kept from before the click so it can be compared afterwards.
    const QString priceCaption = control<qv::ui::TransparentLabel>("lqxj")->caption();
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);
    QVERIFY(!collect());

    // Named once, with its hint, in a notice that stays; the status says the run failed.
    QCOMPARE(notices_->notices().size(), 1);
    QCOMPARE(notices_->notices()[0].message, message);
    QCOMPARE(notices_->notices()[0].timeoutMs, 0);
    QCOMPARE(status(), QStringList{u"一键采集失败"_s});
    QVERIFY(control<QPushButton>("yjcj")->isEnabled());

    // The product's fields show what they showed before the click.
    QCOMPARE(text("gspbt"), u"上一个商品"_s);
    QCOMPARE(text("gbt"), u"上一个店"_s);
    QCOMPARE(control<qv::ui::TransparentLabel>("店名")->caption(), u"上一个店"_s);
    QCOMPARE(text("gxj"), u"10"_s);
    QCOMPARE(text("gjg"), u"5"_s);
    QCOMPARE(text("gqj"), u"5"_s);
    QCOMPARE(control<qv::ui::TransparentLabel>("lqxj")->caption(), priceCaption);
    QVERIFY(control<qv::ui::PictureBox>("lqspt")->hasImage());
    QVERIFY(control<qv::ui::PictureBox>("店标")->hasImage());
    // No zt.jpg is written when the page failed.
    QVERIFY(!qv::file_exists("C:\\Quorvix\\zt.jpg"));
    QCOMPARE(qv::file_exists("C:\\t.txt"), pageFile);

    // The review stage never starts, and nothing claims success afterwards.
    QVERIFY(browser_->navigations().isEmpty());
    // Leaves time for a late signal or notice; none may change the status or add a second notice.
    QTest::qWait(200);
    QCOMPARE(status(), QStringList{u"一键采集失败"_s});
    QCOMPARE(notices_->notices().size(), 1);
}

void TestCollection::windowKeepsRunningWhileAHostNeverAnswers()
{
    QVERIFY(modesSet(u"item=hang"_s));
    qv::CoreContext context = qv::core_context();
    // Three seconds of stall so the hanging page fails within the 20-second wait below.
    context.stall_timeout = std::chrono::seconds(3);
    qv::ScopedCoreContext shortStall(std::move(context));

    int ticks = 0;
    // A 20 ms timer over the 1000 ms wait should tick about 50 times; at least 5 are asked for, so
    // only a window thread blocked by the fetch fails the check.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    QSignalSpy finished(collection_, &qv::collect::Collection::finished);
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);
    clickCollect();
    // Taken after the click returns, so only ticks during the wait are counted.
    const int ticksAtClick = ticks;
    QTest::qWait(1000);
    // The fetch still waits, and the window thread has kept serving its timers.
    QVERIFY(finished.isEmpty());
    QVERIFY(collection_->running());
    QVERIFY2(ticks - ticksAtClick >= 5, qPrintable(u"%1 ticks"_s.arg(ticks - ticksAtClick)));

    // The hang ends with the stall timeout, and the run fails.
    QVERIFY(finished.wait(20000));
    QCOMPARE(status(), QStringList{u"一键采集失败"_s});
}

void TestCollection::unreadPictureIsNamedAndTheCollectionGoesOn()
{
    QVERIFY(modesSet(u"pictures=missing"_s));
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);
    QVERIFY(collect());

    QCOMPARE(text("gbt"), u"棉语小铺"_s);
    QCOMPARE(text("gxj"), u"99.00"_s);
    // The main picture could not be read: the box is empty, zt.jpg is empty, and the run still
    // succeeds.
    QVERIFY(!control<qv::ui::PictureBox>("lqspt")->hasImage());
    QCOMPARE(programFile("C:\\Quorvix\\zt.jpg"), QByteArray());
    QCOMPARE(browser_->navigations().size(), 1);
    // The problem is not shown as a notice during the run.
    QVERIFY(notices_->notices().isEmpty());

    // The review list loads; the end of the run names the picture once more.
    browser_->setSource(
        u"<pre>({\"qnaDisabled\":true,\"comments\":[{\"content\":\"很好\",\"rateId\":1}]})</pre>"_s);
    browser_->finishLoad();
    // Waits up to a minute for the final status, then checks it names the unread main picture
    // after 一键采集完成！.
    QTRY_VERIFY_WITH_TIMEOUT(status().value(0).startsWith(u"一键采集完成！"_s), 60000);
    QCOMPARE(status(), QStringList{u"一键采集完成！（商品主图未能读取）"_s});
}

// zt.jpg cannot be written (a folder stands at its path): the card shows the picture
// as it was read, the status names the file, and the end of the run names it again.
void TestCollection::unwritablePictureIsNamedAndTheCardShowsWhatWasRead()
{
    // A folder with something inside it stands at zt.jpg, so the picture file cannot be written
    // there.
    fs::create_directories(data_->drive_c() / "Quorvix" / "zt.jpg" / "held");
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);
    QVERIFY(collect());

    QVERIFY(control<qv::ui::PictureBox>("lqspt")->hasImage());
    QVERIFY(control<qv::ui::PictureBox>("店标")->hasImage());
    // Exactly one problem, naming the unwritten main picture.
    QCOMPARE(collection_->pictureProblems().size(), std::size_t{1});
    QVERIFY(qv::to_qstring(collection_->pictureProblems()[0]).startsWith(u"未能写入商品主图（"_s));
    // What was read goes on in the run, though its file is not there.
    QVERIFY(isJpeg(asBytes(collection_->lastRun().main_picture)));
    QCOMPARE(asBytes(collection_->lastRun().main_picture), control<qv::ui::PictureBox>("lqspt")->picture());

    browser_->setSource(
        u"<pre>({\"qnaDisabled\":true,\"comments\":[{\"content\":\"很好\",\"rateId\":1}]})</pre>"_s);
    browser_->finishLoad();
    QTRY_VERIFY_WITH_TIMEOUT(status().value(0).startsWith(u"一键采集完成！"_s), 60000);
    QVERIFY2(status().value(0).startsWith(u"一键采集完成！（未能写入商品主图（"_s),
             qPrintable(status().value(0)));
}

// The product page hangs so the run is still going when the window closes.
void TestCollection::closingTheWindowEndsACollection()
{
    QVERIFY(modesSet(u"item=hang"_s));
    setText("gspbt", u"上一个商品"_s);
    QSignalSpy finished(collection_, &qv::collect::Collection::finished);
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);
    clickCollect();
    QVERIFY(collection_->running());

    // The close is accepted during a run, and finished with false has already been sent when
    // close() returns, so no wait is needed.
    QVERIFY(main_->close());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!collection_->running());
    // The held request ends with the window; nothing arrives afterwards.
    main_.reset();
    // Gives any late answer time to arrive after the window is gone; no notice, page file or
    // navigation may follow.
    QTest::qWait(200);
    QVERIFY(notices_->notices().isEmpty());
    QVERIFY(!qv::file_exists("C:\\t.txt"));
    QVERIFY(browser_->navigations().isEmpty());
}

void TestCollection::clickDuringACollectionStartsNoSecondOne()
{
    const fs::path composed = data_->drive_c() / "Quorvix" / "合成图";
    fs::create_directories(composed);
    std::ofstream(composed / "1.gif") << "GIF89a";
    std::ofstream(composed / "2.gif") << "GIF89a";
    control<QCheckBox>("zdqkhct")->setChecked(true);
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);

    // The folder is emptied and the page read while the window runs: the user clicks
    // yjcj again meanwhile, and a click that reaches the handler anyway (the button's
    // signal) is ignored too.
    auto* start = control<QPushButton>("yjcj");
    QSignalSpy finished(collection_, &qv::collect::Collection::finished);
    clickCollect();
    // The run disables yjcj as soon as it starts.
    QVERIFY(!start->isEnabled());
    // Dropped by Qt as the button is disabled; the emit below reaches the handler directly and
    // must be ignored because a run is going.
    QTest::mouseClick(start, Qt::LeftButton);
    emit start->clicked(false);
    QVERIFY(finished.wait(20000));

    QVERIFY(start->isEnabled());
    // Only one run: one finished, one review navigation and one request for the product page.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!fs::exists(composed / "1.gif"));
    QVERIFY(!fs::exists(composed / "2.gif"));
    QCOMPARE(browser_->navigations().size(), 1);
    QCOMPARE(siteGet(u"/__requests"_s).count(u"/item.htm?id=520000000001"_s), 1);
    QCOMPARE(text("gbt"), u"棉语小铺"_s);
}

// A save folder of a few thousand files is emptied on the collection's worker; the
// collection goes on once it is empty, and the folder's sub-folders stay.
void TestCollection::manyComposedPicturesAreEmptiedThenTheCollectionGoesOn()
{
    const fs::path composed = data_->drive_c() / "Quorvix" / "合成图";
    fs::create_directories(composed / "keep");
    std::ofstream(composed / "keep" / "mine.gif") << "GIF89a";
    // Enough files for emptying to take visible time on the collection's worker.
    constexpr int kFiles = 3000;
    for (int n = 0; n < kFiles; ++n) {
        std::ofstream(composed / (std::to_string(n) + ".gif")) << "GIF89a";
    }
    control<QCheckBox>("zdqkhct")->setChecked(true);
    QTest::keyClicks(control<QLineEdit>("cjdz"), u"https://item.taobao.com/item.htm?id=520000000001"_s);

    QVERIFY(collect());

    // Only the names are compared, and one entry is expected, so the directory's unspecified order
    // does not matter.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(composed)) {
        left.push_back(entry.path().filename());
    }
    QCOMPARE(left, std::vector<fs::path>{fs::path("keep")});
    QVERIFY(fs::exists(composed / "keep" / "mine.gif"));
    QCOMPARE(text("gbt"), u"棉语小铺"_s);
    QCOMPARE(browser_->navigations().size(), 1);
}

// yjcj3 empties only cjdz, and qk empties only bjpl; neither starts a run or opens a page.
void TestCollection::clearButtonsEmptyTheirBoxes()
{
    setText("cjdz", u"https://item.taobao.com/item.htm?id=1"_s);
    setText("bjpl", u"好评"_s);

    QTest::mouseClick(control<QPushButton>("yjcj3"), Qt::LeftButton);
    QCOMPARE(text("cjdz"), QString());
    QCOMPARE(text("bjpl"), u"好评"_s);

    QTest::mouseClick(control<QPushButton>("qk"), Qt::LeftButton);
    QCOMPARE(text("bjpl"), QString());
    QVERIFY(browser_->navigations().isEmpty());
}

void TestCollection::leftPressOnReviewBoxEmptiesOnlyTheExactHint_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("the hint") << kHint << QString();
    // Only the exact hint is emptied: the hint with more text, part of it, or a review stays as it
    // is.
    QTest::newRow("the hint and more") << kHint + u"我的评语"_s << kHint + u"我的评语"_s;
    QTest::newRow("part of the hint") << kHint.left(5) << kHint.left(5);
    QTest::newRow("a review") << u"质量很好"_s << u"质量很好"_s;
}

void TestCollection::leftPressOnReviewBoxEmptiesOnlyTheExactHint()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    setText("bjpl", before);
    auto* box = control<QPlainTextEdit>("bjpl");
    // Clicked on the viewport, which receives a QPlainTextEdit's mouse presses.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(text("bjpl"), after);
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp, and the slots defined below it are declared in that class.
QTEST_MAIN(TestCollection)
#include "test_collection.moc"

void TestCollection::priceButtonRunsThePriceStep_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("coupon");
    QTest::addColumn<QString>("after");
    // 90.00 × 0.7 in double arithmetic comes out just under 63, and the row expects 63, so the
    // step must not cut the fraction off that product as it stands.
    QTest::newRow("product just under a whole number") << u"90.00"_s << u"0.7"_s << u"63"_s << u"27"_s;
    // 99.9 × 0.5 is 49.95: the coupon keeps the whole 49 and the price after it is 99.9 − 49 =
    // 50.9.
    QTest::newRow("half of 99.9") << u"99.9"_s << u"0.5"_s << u"49"_s << u"50.9"_s;
    // A range is priced from its lower end: 79.00 × 0.5 = 39.5 gives 39, and 79 − 39 = 40.
    QTest::newRow("price range") << u"79.00-99.00"_s << u"0.5"_s << u"39"_s << u"40"_s;
    // An empty price gives 0 for both.
    QTest::newRow("no price") << QString() << u"0.5"_s << u"0"_s << u"0"_s;
}

void TestCollection::priceButtonRunsThePriceStep()
{
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(QString, coupon);
    QFETCH(QString, after);
    setText("gxj", price);
    setText("zkl", rate);
    QTest::mouseClick(control<QPushButton>("scjg"), Qt::LeftButton);
    QCOMPARE(text("gjg"), coupon);
    QCOMPARE(text("gqj"), after);
    // The card follows through its bindings; the price label gets the step's margin.
    QCOMPARE(control<qv::ui::TransparentLabel>("lqq")->caption(), coupon);
    QCOMPARE(control<qv::ui::TransparentLabel>("lqqhj")->caption(), after);
    auto* label = control<qv::ui::TransparentLabel>("lqxj");
    // Here the width is the caption's GBK byte count times 11 plus 30; a caption of 11 bytes gives
    // 151.
    QCOMPARE(label->width(), int(label->captionGbk().size()) * 11 + 30);
    // Nothing is fetched: the step works on the boxes alone.
    QVERIFY(!siteGet(u"/__requests"_s).contains(u"item.htm"_s));
}
