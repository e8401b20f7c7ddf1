// The batch engine on the real windows against the sample shop site: each product through
// the program's own steps into its folder, failures retried once, stop, pause, the
// summary, and a batch process killed and started again on the same folder.
//
// Run with "--batch-child INI FOLDER PAUSE_MS N..." the program is instead one batch
// run to its end on FOLDER (exit 0), the process the kill test kills.

#include "batch_site.h"

#include "app/shell.h"
#include "batch/batch.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"
#include "collect/collection.h"
#include "common/clock.h"
#include "common/context.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/sites.h"
#include "common/work_files.h"
#include "compose/composer.h"
#include "coupon/card.h"
#include "coupon/share.h"
#include "reviews/browser_logic.h"
#include "reviews/review_export.h"
#include "reviews/review_exporter.h"
#include "tests/batch/table_column.h"
#include "tests/mock/site_browser.h"
#include "tests/support/qr_scan.h"
#include "ui/batch_window.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <set>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using qv::batch::BatchRunner;
using qv::batch::ProductState;

namespace {

using qv::test::column;

constexpr int kBatchTimeout = 60000; // ms; a product takes a second or two

qv::batch::PaceSettings pace(int base_ms)
{
    qv::batch::PaceSettings p;
    p.base = std::chrono::milliseconds(base_ms);
    p.spread = 0;
    return p;
}

qv::batch::BatchSteps steps(bool card, bool reviews, int gifs)
{
    qv::batch::BatchSteps s;
    s.card = card;
    s.reviews = reviews;
    s.gifs = gifs;
    return s;
}

QString q(const std::string& gbk)
{
    return qv::to_qstring(gbk);
}

QStringList states(const std::vector<qv::batch::ProductRecord>& products)
{
    QStringList texts;
    for (const auto& p : products) {
        texts << q(qv::batch::product_state_text(p.state));
    }
    return texts;
}

QStringList attempts(const std::vector<qv::batch::ProductRecord>& products)
{
    QStringList numbers;
    for (const auto& p : products) {
        numbers << QString::number(p.attempts);
    }
    return numbers;
}

QString mainStatus(qv::app::Shell& shell)
{
    return shell.mainWindow().controls().statusBar->paneTexts().value(0);
}

// Every file under `folder`, relative to `base`, with "/" between names.
std::set<std::string> files_under(const fs::path& folder, const fs::path& base)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) {
            names.insert(
                reinterpret_cast<const char*>(fs::relative(entry.path(), base).generic_u8string().c_str()));
        }
    }
    return names;
}

std::set<std::string> listed_files(const qv::batch::ProductRecord& product)
{
    std::set<std::string> names;
    for (const fs::path& f : product.files) {
        names.insert(reinterpret_cast<const char*>(f.generic_u8string().c_str()));
    }
    return names;
}

// The system's clock, moved forward by the test.
class ShiftedClock final : public qv::Clock
{
public:
    qv::Date today() const override { return qv::system_clock().today(); }
    std::int64_t tick_count() const override { return qv::system_clock().tick_count() + shift_; }
    void shift(std::int64_t ms) { shift_ += ms; }

private:
    std::int64_t shift_ = 0;
};

// --batch-child: one batch on a folder, in a process of its own.
int run_batch_child(const QStringList& args)
{
    if (args.size() < 4) {
        return 5;
    }
    qv::ScopedCoreContext hosts(
        qv::changed_context(&qv::CoreContext::site_hosts, qv::load_site_hosts(args[0].toStdString())));
    qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
    BatchRunner& runner = qv::test::batch_runner(shell);
    std::vector<qv::batch::BatchEntry> list;
    for (const QString& n : args.mid(3)) {
        list.push_back(qv::test::batch_entry(n.toInt()));
    }
    int code = 2;
    QObject::connect(&runner, &BatchRunner::ended, [&code](bool complete) {
        code = complete ? 0 : 1;
        QCoreApplication::exit(code);
    });
    if (!runner.start(fs::path(args[1].toStdU16String()), list, steps(true, true, 0),
                      pace(args[2].toInt()))) {
        return 3;
    }
    QTimer::singleShot(120000, [] { QCoreApplication::exit(4); });
    QCoreApplication::exec();
    return code;
}

} // namespace

class TestBatchRunner final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        site_ = std::make_unique<qv::test::BatchSite>();
        QVERIFY2(site_->running(), "the sample site did not start");
    }

    void cleanupTestCase() { site_.reset(); }

    void cleanup()
    {
        // A test's settings (the review time-out) stay with it.
        std::error_code ec;
        fs::remove(site_->dataFolder() / "config.ini", ec);
    }

    void init()
    {
        QVERIFY(site_->reset());
        out_ = site_->dataFolder() / ("out" + std::to_string(++folders_));
    }

    // A product's folder holds what the batch was asked to make of it, and the state
    // file lists exactly those files.
    void productFolderHoldsItsFiles_data()
    {
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("reviews");
        QTest::addColumn<int>("gifs");
        QTest::newRow("everything, two composites") << true << true << 2;
        QTest::newRow("the card alone") << true << false << 0;
        QTest::newRow("reviews and three composites, no card") << false << true << 3;
    }

    void productFolderHoldsItsFiles()
    {
        QFETCH(bool, card);
        QFETCH(bool, reviews);
        QFETCH(int, gifs);
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, qv::test::batch_entries({3}), steps(card, reviews, gifs)));

        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), QStringList{u"完成"_s});
        const fs::path folder = qv::test::batch_product_folder(out_, 3);
        QVERIFY2(fs::is_directory(folder), folder.c_str());

        const fs::path bmpFile = folder / qv::test::utf8_name("优惠券.bmp");
        const fs::path pngFile = folder / qv::test::utf8_name("优惠券.png");
        QCOMPARE(fs::exists(bmpFile), card);
        QCOMPARE(fs::exists(pngFile), card);
        if (card) {
            const std::string bmp = qv::test::read_bytes(bmpFile);
            QVERIFY(bmp.size() > 54);
            QCOMPARE(bmp.substr(0, 2), std::string("BM"));
            QCOMPARE(static_cast<int>(static_cast<unsigned char>(bmp[28])), 32); // bits per pixel
            QImage fromBmp;
            QVERIFY(fromBmp.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size()), "BMP"));
            const QImage fromPng(QString::fromStdU16String(pngFile.u16string()), "PNG");
            QVERIFY(!fromPng.isNull());
            QCOMPARE(fromPng.convertToFormat(QImage::Format_RGB32),
                     fromBmp.convertToFormat(QImage::Format_RGB32));
        }

        QCOMPARE(fs::is_regular_file(folder / qv::test::utf8_name(qv::reviews::kExportCsvName)), reviews);
        const fs::path photos = folder / qv::test::utf8_name(qv::reviews::kExportPhotoFolder);
        QCOMPARE(fs::is_directory(photos) && !fs::is_empty(photos), reviews);
        for (int n = 1; n <= 3; ++n) {
            const fs::path gif = folder / qv::batch::composite_file_name(n);
            QCOMPARE(fs::exists(gif), n <= gifs);
            if (n <= gifs) {
                QCOMPARE(qv::test::read_bytes(gif).substr(0, 6), std::string("GIF89a"));
            }
        }
        QCOMPARE(products[0].gifs, gifs);

        QCOMPARE(listed_files(products[0]), files_under(folder, out_));
        // The composites' working copies are gone from the work folder.
        const fs::path work = site_->dataFolder() / "drives" / "c" / "Quorvix";
        QVERIFY(fs::is_directory(work));
        for (const std::string& name : files_under(work, work)) {
            QVERIFY2(name.find(".gif") == std::string::npos, name.c_str());
        }
    }

    // The card in the batch folder is the picture 保存图片 gives for the same product with
    // the same layout: here a dragged title and a watermark text.
    void cardIsThePictureSaveCardGives()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.mainWindow()));
        const qv::ui::MainControls& c = shell.mainWindow().controls();
        qv::ui::setEditText(c.watermarkText, u"批量水印"_s);
        QWidget* title = c.cardTitle;
        const QPoint before = title->pos();
        QTest::mousePress(title, Qt::LeftButton, {}, QPoint(10, 5));
        QTest::mouseMove(title, QPoint(40, 35));
        QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(40, 35));
        QVERIFY(title->pos() != before);
        const QPoint dragged = title->pos();

        auto hook = qv::ui::NoticeHook::install();
        qv::ui::setEditText(c.productAddress, q(qv::test::batch_entry(4).address));
        QTest::mouseClick(c.collectButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(mainStatus(shell).startsWith(u"一键采集完成"_s), kBatchTimeout);
        QTest::mouseClick(c.saveCardButton, Qt::LeftButton);
        QCOMPARE(hook.notices().size(), 1);
        const qv::Bytes saved = qv::read_file(qv::work::coupon_picture());
        QVERIFY(!saved.empty());

        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, qv::test::batch_entries({4}), steps(true, false, 0)));
        QCOMPARE(title->pos(), dragged);
        const std::string card =
            qv::test::read_bytes(qv::test::batch_product_folder(out_, 4) / qv::test::utf8_name("优惠券.bmp"));
        QCOMPARE(card, std::string(saved.begin(), saved.end()));
        QCOMPARE(hook.notices().size(), 1); // the batch tells nothing by notices

        // The layout shows in the picture: the title put back gives another one.
        title->move(before);
        QTest::mouseClick(c.saveCardButton, Qt::LeftButton);
        const qv::Bytes undragged = qv::read_file(qv::work::coupon_picture());
        QVERIFY(std::string(undragged.begin(), undragged.end()) != card);
    }

    // Designer boxes, 折扣率 and 生成价格 used while the batch's product is on its way
    // (after the collection has handed it over) reach the next product at the earliest:
    // the product's card, 文案.txt, composites and summary row are those of an untouched
    // run, and the summary row says what the card and the post text say.
    void designerEditsAfterTheHandOverMissTheProduct()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, qv::test::batch_entries({3}), steps(true, false, 2)));
        const ProductFiles untouched = productFiles(3);
        const auto untouchedSummary = summaryRows();

        const qv::ui::MainControls& c = shell.mainWindow().controls();
        int handedOver = 0;
        QObject scope;
        connect(&qv::collect::install_collection(
                    shell.mainWindow(), shell.browserWindow(), qv::coupon::install_card(shell.mainWindow()),
                    qv::reviews::install_reviews(shell.mainWindow(), shell.browserWindow())),
                &qv::collect::Collection::finished, &scope, [&](bool ok) {
                    if (!ok) {
                        return;
                    }
                    ++handedOver;
                    qv::ui::setEditText(c.productTitle, u"typed title"_s);
                    qv::ui::setEditText(c.shopTitle, u"typed shop"_s);
                    qv::ui::setEditText(c.currentPrice, u"999"_s);
                    qv::ui::setEditText(c.discountRate, u"0.9"_s);
                    c.makePricesButton->click();
                    qv::ui::setEditText(c.validityPeriod, u"2020.01.01-2020.02.02"_s);
                    qv::ui::setEditText(c.claimCaption, u"typed claim"_s);
                    qv::ui::setEditText(c.watermarkText, u"typed mark"_s);
                    qv::ui::setEditText(c.reviewEditor, u"typed comment"_s);
                    // The 评论 menu and the short-review box, switched while the reviews load.
                    c.photoReviewsOnly->trigger();
                    c.pickShortReviews->click();
                });
        out_ = site_->dataFolder() / ("out" + std::to_string(++folders_));
        QVERIFY(runToEnd(runner, qv::test::batch_entries({3}), steps(true, false, 2)));
        QCOMPARE(handedOver, 1);
        QCOMPARE(qv::ui::editText(c.productTitle), u"typed title"_s);
        QVERIFY(c.photoReviewsOnly->isChecked());

        const ProductFiles touched = productFiles(3);
        QCOMPARE(touched.size(), std::size_t{5});
        for (const auto& [name, bytes] : untouched) {
            QVERIFY2(touched.count(name) == 1 && touched.at(name) == bytes, name.c_str());
        }
        const auto summary = summaryRows();
        QCOMPARE(summary, untouchedSummary);
        QCOMPARE(summary[1][1], qv::test::batch_title(3));
        const QString post = QString::fromStdString(touched.at("文案.txt"));
        QVERIFY2(post.contains(QString::fromStdString(summary[1][1])), qPrintable(post));
        QVERIFY2(post.contains(u"【原价】"_s + QString::fromStdString(summary[1][3]) + u"元"_s),
                 qPrintable(post));
        QVERIFY2(post.contains(u"【券后价】"_s + QString::fromStdString(summary[1][5]) + u"元"_s),
                 qPrintable(post));
        QVERIFY(!post.contains(u"typed"_s));
    }

    // A batch product is byte for byte what 一键采集, 保存图片, 复制文案 and 合成图片 give
    // for the same product: the card, the post text, the composites and the summary.
    void batchProductIsWhatTheClicksGive()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.mainWindow()));
        const qv::ui::MainControls& c = shell.mainWindow().controls();
        auto hook = qv::ui::NoticeHook::install();
        qv::ui::setEditText(c.productAddress, q(qv::test::batch_entry(4).address));
        QTest::mouseClick(c.collectButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(mainStatus(shell).startsWith(u"一键采集完成"_s), kBatchTimeout);
        auto& collection = qv::collect::install_collection(
            shell.mainWindow(), shell.browserWindow(), qv::coupon::install_card(shell.mainWindow()),
            qv::reviews::install_reviews(shell.mainWindow(), shell.browserWindow()));
        const qv::collect::ProductRun record = collection.lastRun();
        QTest::mouseClick(c.saveCardButton, Qt::LeftButton);
        const std::string card = qv::test::read_bytes(site_->dataFolder() / "drives" / "c" / "Quorvix" /
                                                      qv::test::utf8_name("优惠券.jpg"));
        const QByteArray post = qv::coupon::install_share(shell.mainWindow()).postText().toUtf8();
        for (int n = 0; n < 2; ++n) {
            c.photoTicks()[std::size_t(n)]->setChecked(true);
        }
        auto* composer = shell.mainWindow().findChild<qv::compose::Composer*>();
        QTest::mouseClick(c.composeButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!composer->composing(), kBatchTimeout);
        const fs::path saveFolder =
            site_->dataFolder() / "drives" / "c" / "Quorvix" / qv::test::utf8_name("合成图");
        std::map<int, std::string> clicked; // by photo number: the last digit before ".jpg"
        for (const std::string& name : files_under(saveFolder, saveFolder)) {
            clicked[name[name.size() - 5] - '0'] = qv::test::read_bytes(saveFolder / name);
        }
        QCOMPARE(clicked.size(), std::size_t{2});

        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, qv::test::batch_entries({4}), steps(true, false, 2)));
        const ProductFiles made = productFiles(4);
        QVERIFY(made.at("优惠券.bmp") == card);
        QVERIFY(made.at("文案.txt") == post.toStdString());
        QVERIFY(made.at("合成图片1.gif") == clicked[1]);
        QVERIFY(made.at("合成图片2.gif") == clicked[2]);
        const auto summary = summaryRows();
        QCOMPARE(summary.size(), std::size_t{2});
        const qv::CsvRow& row = summary[1];
        QCOMPARE(row[0], qv::gbk_to_utf8(record.item_id));
        QCOMPARE(row[1], qv::gbk_to_utf8(record.fields.title));
        QCOMPARE(row[2], qv::gbk_to_utf8(record.fields.shop_name));
        QCOMPARE(row[3], qv::gbk_to_utf8(record.fields.price));
        QCOMPARE(row[4], qv::gbk_to_utf8(record.prices.coupon));
        QCOMPARE(row[5], qv::gbk_to_utf8(record.prices.after));
    }

    // The working files under C:\ are written for the user and never read back: made
    // unreadable (overwritten with junk) as soon as each stage has written them, the
    // product's card, composites and summary row are those of an untouched run.
    void workingFilesAreNeverReadBack()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, qv::test::batch_entries({3}), steps(true, false, 3)));
        const ProductFiles untouched = productFiles(3);
        const auto untouchedSummary = summaryRows();

        const fs::path drive = site_->dataFolder() / "drives" / "c";
        const fs::path work = drive / "Quorvix";
        const auto spoil = [](std::initializer_list<fs::path> files) {
            for (const fs::path& file : files) {
                if (fs::exists(file)) {
                    std::ofstream(file, std::ios::trunc | std::ios::binary) << "junk, not what was written";
                }
            }
        };
        QObject scope;
        int spoiled = 0;
        auto& main = shell.mainWindow();
        connect(&qv::collect::install_collection(main, shell.browserWindow(), qv::coupon::install_card(main),
                                                 qv::reviews::install_reviews(main, shell.browserWindow())),
                &qv::collect::Collection::finished, &scope, [&](bool) {
                    spoil({drive / "t.txt", work / "zt.jpg", work / "logo.jpg"});
                    ++spoiled;
                });
        connect(&qv::reviews::install_reviews(main, shell.browserWindow()),
                &qv::reviews::ReviewsController::extractionFinished, &scope, [&] {
                    spoil({drive / "p.txt", work / "原图" / "1.jpg", work / "原图" / "2.jpg",
                           work / "原图" / "3.jpg"});
                    ++spoiled;
                });
        connect(&runner, &BatchRunner::phaseChanged, &scope, [&] {
            if (runner.phase() == BatchRunner::Phase::Composing) {
                spoil({work / qv::test::utf8_name("优惠券.jpg")});
                ++spoiled;
            }
        });
        out_ = site_->dataFolder() / ("out" + std::to_string(++folders_));
        QVERIFY(runToEnd(runner, qv::test::batch_entries({3}), steps(true, false, 3)));
        QCOMPARE(spoiled, 3);
        const ProductFiles made = productFiles(3);
        QCOMPARE(made.size(), untouched.size());
        for (const auto& [name, bytes] : untouched) {
            QVERIFY2(made.count(name) == 1 && made.at(name) == bytes, name.c_str());
        }
        QCOMPARE(summaryRows(), untouchedSummary);
    }

    // A product that fails is tried once more, then 失败 with the reason the collection
    // gives (the one 一键采集 tells); the batch goes on with the next product.
    void failingProductIsRetriedOnceThenFails_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("stallMs"); // the transfers' time-outs; 0 leaves them
        QTest::newRow("connection refused") << 41 << 0;
        QTest::newRow("never answers") << 42 << 1500;
        QTest::newRow("HTTP 500") << 43 << 0;
        QTest::newRow("empty page") << 44 << 0;
        QTest::newRow("page without markers") << 45 << 0;
    }

    // With 显示二维码 ticked each product's card carries the link given beside its address
    // (its own page address without one), and 文案.txt the post text with that link; the
    // user's own link is theirs again after the batch.
    void eachProductTakesItsOwnLink()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        const qv::ui::MainControls& c = shell.mainWindow().controls();
        qv::ui::setEditText(c.promotionLink, u"https://s.tb.cn/mine"_s);
        c.showQrCode->click();
        std::vector<qv::batch::BatchEntry> list = qv::test::batch_entries({3, 4});
        list[0].link = "https://s.click.taobao.com/t?e=p3";
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, list, steps(true, false, 0)));
        QCOMPARE(states(qv::test::read_batch_state(out_)), (QStringList{u"完成"_s, u"完成"_s}));

        const auto cardCode = [](const fs::path& folder) {
            const std::string bmp = qv::test::read_bytes(folder / qv::test::utf8_name("优惠券.bmp"));
            QImage card;
            card.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size()), "BMP");
            return qv::test::scan_qr_codes(card);
        };
        const auto postText = [](const fs::path& folder) {
            return QString::fromStdString(qv::test::read_bytes(folder / qv::test::utf8_name("文案.txt")));
        };
        const fs::path third = qv::test::batch_product_folder(out_, 3);
        QCOMPARE(cardCode(third), QList<QByteArray>{QByteArray("https://s.click.taobao.com/t?e=p3")});
        QVERIFY2(postText(third).endsWith(u"【领券】https://s.click.taobao.com/t?e=p3"_s),
                 qPrintable(postText(third)));
        QVERIFY(postText(third).startsWith(u"【商品】"_s + QString::fromStdString(qv::test::batch_title(3))));

        const fs::path fourth = qv::test::batch_product_folder(out_, 4);
        const QList<QByteArray> fourthCode = cardCode(fourth);
        QCOMPARE(fourthCode.size(), 1);
        const QByteArray fourthId = "id=" + QByteArray::fromStdString(qv::test::batch_item_id(4));
        QVERIFY2(fourthCode[0].endsWith(fourthId), fourthCode[0].constData());
        QVERIFY(postText(fourth).endsWith(QString::fromUtf8(fourthCode[0])));

        QCOMPARE(qv::ui::editText(c.promotionLink), u"https://s.tb.cn/mine"_s);
        QCOMPARE(qv::coupon::install_share(shell.mainWindow()).promotionLink(), u"https://s.tb.cn/mine"_s);
    }

    // A link longer than any QR code holds: the card goes without a code, and the
    // product's reason says so instead of passing for complete; 文案.txt keeps the link.
    void linkTooLongForAQrCodeIsNamedInTheReason()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        shell.mainWindow().controls().showQrCode->click();
        std::vector<qv::batch::BatchEntry> list = qv::test::batch_entries({3, 4});
        const std::string longLink = "https://s.tb.cn/" + std::string(qv::batch::kMaxQrLinkBytes, 'a');
        list[0].link = longLink;
        list[1].link = "https://s.tb.cn/h.short";
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, list, steps(true, false, 0)));
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), (QStringList{u"完成"_s, u"完成"_s}));
        QVERIFY2(q(products[0].reason).contains(u"二维码放不下"_s), qPrintable(q(products[0].reason)));
        QVERIFY2(products[1].reason.empty(), qPrintable(q(products[1].reason)));
        const std::string post =
            qv::test::read_bytes(qv::test::batch_product_folder(out_, 3) / qv::test::utf8_name("文案.txt"));
        QVERIFY(post.ends_with(longLink));
    }

    void failingProductIsRetriedOnceThenFails()
    {
        QFETCH(int, n);
        QFETCH(int, stallMs);
        std::optional<qv::test::ScopedTimeouts> timeouts;
        if (stallMs > 0) {
            timeouts.emplace(std::chrono::milliseconds(stallMs), std::chrono::milliseconds(stallMs));
        }
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        const qv::ui::MainControls& c = shell.mainWindow().controls();
        auto hook = qv::ui::NoticeHook::install();
        qv::ui::setEditText(c.productAddress, q(qv::test::batch_entry(n).address));
        QTest::mouseClick(c.collectButton, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(!hook.notices().isEmpty(), qPrintable(mainStatus(shell)), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(c.collectButton->isEnabled(), 60000);
        const QString told = hook.notices().last().message;
        QVERIFY(!told.isEmpty());
        hook.clear();
        site_->get("/__requests?clear=1");

        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, qv::test::batch_entries({n, 1}), steps(true, true, 0)));
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), (QStringList{u"失败"_s, u"完成"_s}));
        QCOMPARE(attempts(products), (QStringList{u"2"_s, u"1"_s}));
        QCOMPARE(q(products[0].reason), told);
        QVERIFY(products[1].reason.empty());
        QCOMPARE(site_->productPageRequests(n), 2);
        QCOMPARE(site_->productPageRequests(1), 1);
        QVERIFY(hook.notices().isEmpty());

        const auto summary = summaryRows();
        QCOMPARE(summary.size(), std::size_t{3});
        QCOMPARE(summary[1].front(), qv::test::batch_item_id(n));
        QCOMPARE(QString::fromStdString(summary[1][9]), u"失败"_s);
        QCOMPARE(QString::fromStdString(summary[1][10]), told);
        QCOMPARE(QString::fromStdString(summary[2][9]), u"完成"_s);
    }

    // A product taken down answers a page with a title and nothing else: 一键采集 takes
    // what there is, but the batch marks it failed instead of making a folder for it.
    void productTakenDownFails()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runToEnd(runner, qv::test::batch_entries({46, 1}), steps(true, true, 3)));
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), (QStringList{u"失败"_s, u"完成"_s}));
        QCOMPARE(attempts(products), (QStringList{u"2"_s, u"1"_s}));
        QVERIFY2(q(products[0].reason).contains(u"下架"_s), qPrintable(q(products[0].reason)));
        QVERIFY(products[0].files.empty());
        QVERIFY(!fs::exists(out_ / qv::batch::product_folder_name(products[0].item_id, products[0].title)));
        QCOMPARE(products[1].gifs, 3);
    }

    // A review list that never loads fails the product with the review stage's reason,
    // after its second attempt; the browser window it showed goes with the next product.
    void reviewListThatNeverLoadsFailsTheProduct()
    {
        const fs::path config = site_->dataFolder() / "config.ini";
        {
            std::ofstream ini(config, std::ios::binary);
            ini << qv::utf8_to_gbk("[配置]\r\n评论超时=1\r\n");
        }
        QVERIFY(site_->setModes("review=hang"));
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, qv::test::batch_entries({1, 2}), steps(true, true, 0), pace(0)));
        QTRY_VERIFY_WITH_TIMEOUT(runner.current() == std::size_t{1}, kBatchTimeout);
        QVERIFY(site_->setModes("review=ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), kBatchTimeout);

        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), (QStringList{u"失败"_s, u"完成"_s}));
        QCOMPARE(attempts(products), (QStringList{u"2"_s, u"1"_s}));
        QVERIFY2(q(products[0].reason).startsWith(u"评论加载失败：1秒内没有收到评论"_s),
                 qPrintable(q(products[0].reason)));
        // What the collection found is kept for the summary.
        QCOMPARE(q(products[0].title), QString::fromStdString(qv::test::batch_title(1)));
        QVERIFY(!shell.browserWindow().isVisible());
    }

    // The review list that never loads is closed when the time-out ends its stage, before
    // the next product's first request: the site never has two of the batch's requests
    // open at once, also with no pause between products.
    void noTwoRequestsOfTheBatchAreOpenAtOnce()
    {
        const fs::path config = site_->dataFolder() / "config.ini";
        {
            std::ofstream ini(config, std::ios::binary);
            ini << qv::utf8_to_gbk("[配置]\r\n评论超时=1\r\n");
        }
        QVERIFY(site_->setModes("review=hang"));
        site_->get("/__most_open?clear=1");
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, qv::test::batch_entries({1, 2, 3}), steps(true, true, 0), pace(0)));
        QTRY_VERIFY_WITH_TIMEOUT(runner.current() == std::size_t{2}, kBatchTimeout);
        QVERIFY(site_->setModes("review=ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), kBatchTimeout);

        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        QCOMPARE(states(qv::test::read_batch_state(out_)), (QStringList{u"失败"_s, u"失败"_s, u"完成"_s}));
        // Four review lists held, each followed at once by another product's page.
        const QString most = QString::fromStdString(site_->get("/__most_open"));
        QVERIFY2(most.count(u'\n') == 1, qPrintable(most));
    }

    // The summary's prices are the ones the card shows: the coupon and the price after it
    // follow the 折扣率 box.
    void summaryFollowsTheDiscountRate_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("coupons");
        QTest::addColumn<QStringList>("afterCoupon");
        QTest::newRow("half") << u"0.5"_s << QStringList{u"6"_s, u"7"_s} << QStringList{u"6.1"_s, u"8.2"_s};
        QTest::newRow("three tenths")
            << u"0.3"_s << QStringList{u"3"_s, u"4"_s} << QStringList{u"9.1"_s, u"11.2"_s};
    }

    void summaryFollowsTheDiscountRate()
    {
        QFETCH(QString, rate);
        QFETCH(QStringList, coupons);
        QFETCH(QStringList, afterCoupon);
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        qv::ui::setEditText(shell.mainWindow().controls().discountRate, rate);
        QVERIFY(
            runToEnd(qv::test::batch_runner(shell), qv::test::batch_entries({1, 2}), steps(true, false, 0)));

        const std::string bytes = qv::test::read_bytes(qv::batch::batch_summary_file(out_));
        QCOMPARE(bytes.substr(0, 3), std::string("\xEF\xBB\xBF"));
        const auto rows = summaryRows();
        QCOMPARE(rows.size(), std::size_t{3});
        QCOMPARE(rows[0], (qv::CsvRow{"商品ID", "标题", "店铺", "价格", "优惠券", "券后价", "评论数",
                                      "图片数", "GIF数", "状态", "原因"}));
        const char* const shops[] = {"暖居家居旗舰店", "简物生活馆"};
        const char* const prices[] = {"12.10", "15.20"};
        for (int i = 0; i < 2; ++i) {
            const qv::CsvRow& row = rows[std::size_t(i) + 1];
            QCOMPARE(row[0], qv::test::batch_item_id(i + 1));
            QCOMPARE(row[1], qv::test::batch_title(i + 1));
            QCOMPARE(row[2], std::string(shops[i]));
            QCOMPARE(row[3], std::string(prices[i]));
            QCOMPARE(QString::fromStdString(row[4]), coupons[i]);
            QCOMPARE(QString::fromStdString(row[5]), afterCoupon[i]);
            QCOMPARE(row[8], std::string("0"));
            QCOMPARE(QString::fromStdString(row[9]), u"完成"_s);
        }
    }

    // 停止 in the middle of a product abandons it: it waits again with its attempt not
    // counted, and the next start takes it up without redoing the one done.
    void stopAbandonsTheProductInProgress()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        const auto list = qv::test::batch_entries({1, 2, 3});
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, list, steps(true, true, 0), pace(0)));
        QTRY_VERIFY_WITH_TIMEOUT(runner.current() == std::size_t{1} &&
                                     runner.phase() == BatchRunner::Phase::Reviews,
                                 kBatchTimeout);
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        const auto done = qv::test::read_batch_state(out_);
        QCOMPARE(states(done), (QStringList{u"完成"_s, u"进行中"_s, u"等待"_s}));

        runner.stop();
        QCOMPARE(runner.phase(), BatchRunner::Phase::Idle);
        QVERIFY(shell.mainWindow().controls().collectButton->isEnabled());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].toBool(), false);
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        const auto stopped = qv::test::read_batch_state(out_);
        QCOMPARE(states(stopped), (QStringList{u"完成"_s, u"等待"_s, u"等待"_s}));
        QCOMPARE(attempts(stopped), (QStringList{u"1"_s, u"0"_s, u"0"_s}));
        QVERIFY(fs::is_regular_file(qv::batch::batch_summary_file(out_)));
        QTest::qWait(300);                // whatever was on its way when it stopped comes to nothing
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        QCOMPARE(states(qv::test::read_batch_state(out_)), states(stopped));

        QVERIFY(runToEnd(runner, list, steps(true, true, 0)));
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        const auto finished = qv::test::read_batch_state(out_);
        QCOMPARE(states(finished), (QStringList{u"完成"_s, u"完成"_s, u"完成"_s}));
        QCOMPARE(attempts(finished), (QStringList{u"1"_s, u"1"_s, u"1"_s}));
        QCOMPARE(finished[0].elapsed_ms, stopped[0].elapsed_ms);
        QCOMPARE(site_->productPageRequests(1), 1);
        QCOMPARE(site_->productPageRequests(3), 1);
    }

    // 暂停 holds the batch before the next product, asked between products or during one;
    // 继续 goes on with it.
    void pauseHoldsAndResumeGoesOn_data()
    {
        QTest::addColumn<bool>("duringProduct");
        QTest::newRow("between products") << false;
        QTest::newRow("during a product") << true;
    }

    void pauseHoldsAndResumeGoesOn()
    {
        QFETCH(bool, duringProduct);
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, qv::test::batch_entries({1, 2}), steps(true, false, 0), pace(300)));
        if (duringProduct) {
            QCOMPARE(runner.phase(), BatchRunner::Phase::Collecting);
            runner.pause();
            QCOMPARE(runner.phase(), BatchRunner::Phase::Collecting); // the product goes on
            QVERIFY(runner.pauseAsked());
            // The status says so for the rest of the product.
            QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::Reviews, kBatchTimeout);
            QVERIFY2(runner.statusText().endsWith(u"（当前商品完成后暂停）"_s),
                     qPrintable(runner.statusText()));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::Pausing, kBatchTimeout);
            runner.pause();
        }
        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::Paused, kBatchTimeout);
        QTest::qWait(800); // longer than the pause between products
        QCOMPARE(runner.phase(), BatchRunner::Phase::Paused);
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        QCOMPARE(states(qv::test::read_batch_state(out_)), (QStringList{u"完成"_s, u"等待"_s}));
        QCOMPARE(site_->productPageRequests(2), 0);
        QVERIFY(ended.isEmpty());

        runner.resume();
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), kBatchTimeout);
        QCOMPARE(ended[0][0].toBool(), true);
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        QCOMPARE(states(qv::test::read_batch_state(out_)), (QStringList{u"完成"_s, u"完成"_s}));
    }

    // A product whose picture could not be read or written is still collected (完成),
    // and its reason in the state file and in the summary says which picture it lacks.
    void productWithoutItsPictureSaysWhich_data()
    {
        QTest::addColumn<int>("product");
        QTest::addColumn<bool>("unwritable");
        QTest::addColumn<QString>("reason");
        QTest::newRow("main picture not read") << 47 << false << u"商品主图未能读取"_s;
        QTest::newRow("main picture not written") << 1 << true << u"未能写入商品主图（"_s;
    }

    void productWithoutItsPictureSaysWhich()
    {
        QFETCH(int, product);
        QFETCH(bool, unwritable);
        QFETCH(QString, reason);
        // A folder where the picture file goes: no writer can replace it, root or not.
        const fs::path picture = site_->dataFolder() / "drives" / "c" / "Quorvix" / "zt.jpg";
        if (unwritable) {
            fs::create_directories(picture / "held");
        }
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        const bool complete = runToEnd(qv::test::batch_runner(shell), qv::test::batch_entries({product, 2}),
                                       steps(true, true, 0));
        std::error_code ec;
        fs::remove_all(picture, ec);
        QVERIFY(complete);

        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), (QStringList{u"完成"_s, u"完成"_s}));
        QVERIFY2(q(products[0].reason).startsWith(reason), qPrintable(q(products[0].reason)));
        QVERIFY2(!q(products[0].reason).contains(u"评论图片"_s), qPrintable(q(products[0].reason)));
        // The second product's picture goes to the same file: it lacks it too, or nothing.
        QCOMPARE(q(products[1].reason), unwritable ? q(products[0].reason) : QString());
        const auto summary = summaryRows();
        QCOMPARE(summary.size(), std::size_t{3});
        QCOMPARE(summary[1].back(), qv::gbk_to_utf8(products[0].reason));
        QCOMPARE(summary[2].back(), qv::gbk_to_utf8(products[1].reason));
    }

    // The single-product actions that share the batch's boxes and files are disabled,
    // saying why, while the batch works; 导出评论… cannot be started then. Held between
    // two products (暂停) they may be used, and after the batch they are all back.
    void singleActionsWaitForTheBatch()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        auto notices = qv::ui::NoticeHook::install();
        const qv::ui::MainControls& c = shell.mainWindow().controls();
        auto& reviews = qv::reviews::install_reviews(shell.mainWindow(), shell.browserWindow());
        auto& exporter = qv::reviews::install_review_exporter(shell.mainWindow(), reviews);
        int folderAsked = 0;
        exporter.setAskers(
            [&folderAsked] {
                ++folderAsked;
                return fs::path();
            },
            [](const fs::path&) { return false; });
        const std::vector<std::pair<const char*, QObject*>> actions = {
            {"yjcj", c.collectButton},    {"yjcj3", c.clearAddressButton}, {"sctp", c.composeButton},
            {"hypt", c.nextPhotosButton}, {"bcto", c.saveCardButton},      {"导出评论…", c.exportReviews}};
        // Every action disabled and saying why (held), or none of them saying it.
        QStringList wrong;
        const auto check = [&](bool held, const QString& when) {
            for (const auto& [name, object] : actions) {
                auto* w = qobject_cast<QWidget*>(object);
                auto* a = qobject_cast<QAction*>(object);
                const bool enabled = w ? w->isEnabled() : a->isEnabled();
                const bool told = (w ? w->toolTip() : a->toolTip()) == u"批量采集进行中"_s;
                if ((held && (enabled || !told)) || (!held && told)) {
                    wrong << QString::fromUtf8(name) + u" "_s + when;
                }
            }
        };
        const auto allEnabled = [&] {
            return std::all_of(actions.begin(), actions.end(), [](const auto& named) {
                auto* w = qobject_cast<QWidget*>(named.second);
                return w ? w->isEnabled() : qobject_cast<QAction*>(named.second)->isEnabled();
            });
        };
        check(false, u"before the batch"_s);

        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        // At each step of a product, and after the collection (which enables 换一批图).
        const auto duringProduct = [&] {
            if (runner.active() && runner.phase() != BatchRunner::Phase::Paused) {
                check(true, u"in phase %1"_s.arg(int(runner.phase())));
            }
        };
        int exportTried = 0;
        connect(&runner, &BatchRunner::phaseChanged, this, [&] {
            duringProduct();
            if (runner.phase() == BatchRunner::Phase::Reviews) {
                c.exportReviews->trigger();
                ++exportTried;
            }
        });
        auto* collection = shell.mainWindow().findChild<qv::collect::Collection*>();
        QVERIFY(collection);
        connect(collection, &qv::collect::Collection::finished, this, duringProduct);

        QVERIFY(runner.start(out_, qv::test::batch_entries({1, 2}), steps(true, true, 0), pace(1500)));
        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::Pausing, kBatchTimeout);
        QVERIFY(exportTried > 0);
        QCOMPARE(folderAsked, 0);

        // Held between two products, they are the user's again.
        runner.pause();
        QCOMPARE(runner.phase(), BatchRunner::Phase::Paused);
        check(false, u"held by 暂停"_s);
        QVERIFY(allEnabled());
        c.exportReviews->trigger();
        QCOMPARE(folderAsked, 1);

        runner.resume();
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), kBatchTimeout);
        QCOMPARE(ended[0][0].toBool(), true);
        check(false, u"after the batch"_s);
        QVERIFY(allEnabled());
        QCOMPARE(wrong, QStringList());
        // The second product's reviews loaded with the first one's at hand: still no export.
        QCOMPARE(exportTried, 2);
        QCOMPARE(folderAsked, 1);
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        QCOMPARE(states(qv::test::read_batch_state(out_)), (QStringList{u"完成"_s, u"完成"_s}));
    }

    // 一键采集 waits while a batch runs: a click between its products or while a product's
    // reviews load puts no other product into the batch's folders.
    void oneClickCollectionWaitsForTheBatch_data()
    {
        QTest::addColumn<int>("phase");
        QTest::newRow("between products") << int(BatchRunner::Phase::Pausing);
        QTest::newRow("while the reviews load") << int(BatchRunner::Phase::Reviews);
    }

    void oneClickCollectionWaitsForTheBatch()
    {
        QFETCH(int, phase);
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        const qv::ui::MainControls& c = shell.mainWindow().controls();
        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, qv::test::batch_entries({1, 2}), steps(true, true, 0), pace(1500)));
        QTRY_COMPARE_WITH_TIMEOUT(int(runner.phase()), phase, kBatchTimeout);

        qv::ui::setEditText(c.productAddress, q(qv::test::batch_entry(5).address));
        QTest::mouseClick(c.collectButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), kBatchTimeout);
        QCOMPARE(ended[0][0].toBool(), true);

        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), (QStringList{u"完成"_s, u"完成"_s}));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(q(products[std::size_t(i)].title), QString::fromStdString(qv::test::batch_title(i + 1)));
            QVERIFY(fs::is_directory(qv::test::batch_product_folder(out_, i + 1)));
        }
        QCOMPARE(site_->productPageRequests(5), 0);
        QVERIFY(c.collectButton->isEnabled()); // the batch is over
    }

    // The batch window follows the batch: a row per product with its title, state and
    // reason, the progress, the counts and how it ended.
    void windowFollowsTheBatch()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        qv::batch::BatchPanel& panel = *shell.mainWindow().findChild<qv::batch::BatchPanel*>();
        BatchRunner& runner = qv::test::batch_runner(shell);
        panel.open();
        const qv::ui::BatchControls& c = panel.window().controls();
        c.outputFolder->setText(QString::fromStdU16String(out_.u16string()));
        c.pauseSeconds->setValue(0);
        c.makeReviews->setChecked(false);
        c.makeGifs->setChecked(false);
        panel.addText(u"880000000001\n880000000045"_s);
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::Finished, kBatchTimeout);

        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn), (QStringList{u"880000000001"_s, u"880000000045"_s}));
        QCOMPARE(column(c.rows, qv::ui::kTitleColumn),
                 (QStringList{QString::fromStdString(qv::test::batch_title(1)), QString()}));
        QCOMPARE(column(c.rows, qv::ui::kStateColumn), (QStringList{u"完成"_s, u"失败"_s}));
        QCOMPARE(column(c.rows, qv::ui::kReasonColumn), (QStringList{QString(), q(products[1].reason)}));
        QVERIFY(!products[1].reason.empty());
        QCOMPARE(c.progress->maximum(), 2);
        QCOMPARE(c.progress->value(), 2);
        QCOMPARE(c.counts->text(), u"完成 1 · 失败 1 · 剩余 0"_s);
        QCOMPARE(c.status->text(), u"批量采集结束：完成 1 个，失败 1 个"_s);
        QVERIFY(c.startButton->isEnabled());
        QVERIFY(!c.stopButton->isEnabled());
    }

    // A sign-in page holds the batch, the browser window shown, for as long as the user
    // takes; once signed in the product goes on by itself, the wait left out of its time.
    void signInHoldsTheBatchUntilPassed()
    {
        ShiftedClock clock;
        qv::ScopedCoreContext timed(qv::changed_context(&qv::CoreContext::clock, &clock));
        auto stand_in = std::make_unique<qv::test::SiteBrowser>();
        qv::test::SiteBrowser* browser = stand_in.get();
        qv::app::Shell shell(std::move(stand_in));
        shell.show();
        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, qv::test::batch_entries({48, 1}), steps(true, true, 0), pace(0)));

        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::WaitingForUser, kBatchTimeout);
        QVERIFY(shell.browserWindow().isVisible());
        QVERIFY2(runner.statusText().contains(u"登录"_s), qPrintable(runner.statusText()));
        constexpr std::int64_t kAnHour = 3'600'000;
        clock.shift(kAnHour); // the user takes an hour over it
        QTest::qWait(500);
        QCOMPARE(runner.phase(), BatchRunner::Phase::WaitingForUser);
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        QCOMPARE(states(qv::test::read_batch_state(out_)), (QStringList{u"进行中"_s, u"等待"_s}));

        // Signed in: the site lets the review list through and shows its points page.
        QVERIFY(site_->setModes("signed_in=yes"));
        browser->navigate(u"https://%1/wow/jifen/act/point-details"_s.arg(q(qv::site_hosts().points_page)));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), kBatchTimeout);
        QCOMPARE(ended[0][0].toBool(), true);
        QVERIFY(runner.batch()->flush()); // the state is written on the batch's worker
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), (QStringList{u"完成"_s, u"完成"_s}));
        QCOMPARE(attempts(products), (QStringList{u"1"_s, u"1"_s}));
        QVERIFY(products[0].reviews > 0);
        QVERIFY2(products[0].elapsed_ms > 0 && products[0].elapsed_ms < kAnHour,
                 qPrintable(QString::number(products[0].elapsed_ms)));
        QVERIFY(!shell.browserWindow().isVisible());
    }

    // 停止 while a sign-in page waits: the product waits for the next start, its attempt
    // not counted, and the browser window lets the page go instead of staying up for a
    // batch that no longer waits.
    void stopDuringSignInLetsTheBrowserWindowGo()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        shell.show();
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runner.start(out_, qv::test::batch_entries({48}), steps(true, true, 0), pace(0)));
        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::WaitingForUser, kBatchTimeout);
        QVERIFY(shell.browserWindow().isVisible());

        runner.stop();
        QVERIFY(!shell.browserWindow().isVisible());
        shell.browserWindow().show();
        QVERIFY(shell.browserWindow().close()); // no longer refused
        QVERIFY(runner.batch()->flush());       // the state is written on the batch's worker
        const auto products = qv::test::read_batch_state(out_);
        QCOMPARE(states(products), QStringList{u"等待"_s});
        QCOMPARE(attempts(products), QStringList{u"0"_s});
    }

    // A batch process killed between two products, then in the middle of one, loses at
    // most the product in progress: started again on the same folder it redoes nothing
    // done and finishes the rest.
    void killedBatchLosesAtMostTheProductInProgress()
    {
        const QStringList numbers{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};
        const auto doneCount = [this] {
            const auto products = qv::test::read_batch_state(out_);
            return std::count_if(products.begin(), products.end(),
                                 [](const auto& p) { return p.state == ProductState::Done; });
        };
        const auto running = [this] {
            const auto products = qv::test::read_batch_state(out_);
            return std::any_of(products.begin(), products.end(),
                               [](const auto& p) { return p.state == ProductState::Running; });
        };

        // Killed in the pause after the second product.
        QProcess first;
        startChild(first, numbers, 1500);
        QTRY_VERIFY_WITH_TIMEOUT(doneCount() == 2 && !running(), kBatchTimeout);
        kill(first);
        const auto afterFirst = qv::test::read_batch_state(out_);
        QCOMPARE(states(afterFirst).mid(0, 2), (QStringList{u"完成"_s, u"完成"_s}));
        QCOMPARE(attempts(afterFirst).mid(0, 2), (QStringList{u"1"_s, u"1"_s}));
        std::map<std::string, std::pair<std::string, fs::file_time_type>> kept;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(afterFirst[std::size_t(i)].elapsed_ms > 0);
            QVERIFY(!afterFirst[std::size_t(i)].files.empty());
            for (const fs::path& f : afterFirst[std::size_t(i)].files) {
                kept[f.string()] = {qv::test::read_bytes(out_ / f), fs::last_write_time(out_ / f)};
            }
        }

        // Killed in the middle of the third product.
        QProcess second;
        startChild(second, numbers, 1500);
        QTRY_VERIFY_WITH_TIMEOUT(running(), kBatchTimeout);
        kill(second);
        const auto afterSecond = qv::test::read_batch_state(out_);
        QCOMPARE(states(afterSecond).mid(0, 3), (QStringList{u"完成"_s, u"完成"_s, u"进行中"_s}));

        // Started again: the rest is done, what was done stays as it was.
        QProcess third;
        startChild(third, numbers, 0);
        QVERIFY(third.waitForFinished(120000));
        QCOMPARE(third.exitStatus(), QProcess::NormalExit);
        QCOMPARE(third.exitCode(), 0);
        const auto last = qv::test::read_batch_state(out_);
        QCOMPARE(states(last), QStringList(5, u"完成"_s));
        QCOMPARE(attempts(last), QStringList(5, u"1"_s));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(last[std::size_t(i)].elapsed_ms, afterFirst[std::size_t(i)].elapsed_ms);
            QCOMPARE(last[std::size_t(i)].files, afterFirst[std::size_t(i)].files);
        }
        for (const auto& [name, was] : kept) {
            QCOMPARE(qv::test::read_bytes(out_ / name), was.first);
            QVERIFY2(fs::last_write_time(out_ / name) == was.second, name.c_str());
        }
        QCOMPARE(site_->productPageRequests(1), 1);
        QCOMPARE(site_->productPageRequests(2), 1);
        QCOMPARE(site_->productPageRequests(4), 1);
        QCOMPARE(site_->productPageRequests(5), 1);
        for (int n : {1, 2, 3, 4, 5}) {
            QVERIFY(fs::is_regular_file(qv::test::batch_product_folder(out_, n) /
                                        qv::test::utf8_name("优惠券.bmp")));
        }
    }

private:
    bool runToEnd(BatchRunner& runner, const std::vector<qv::batch::BatchEntry>& list,
                  const qv::batch::BatchSteps& what)
    {
        QSignalSpy ended(&runner, &BatchRunner::ended);
        if (!runner.start(out_, list, what, pace(0))) {
            qWarning("the batch did not start: %s", qPrintable(q(runner.error())));
            return false;
        }
        if (!QTest::qWaitFor([&ended] { return !ended.isEmpty(); }, kBatchTimeout)) {
            qWarning("the batch did not end: %s", qPrintable(runner.statusText()));
            return false;
        }
        if (!runner.batch()->flush()) {
            qWarning("the batch's state was not written: %s", qPrintable(q(runner.batch()->error())));
            return false;
        }
        return ended[0][0].toBool();
    }

    // A product's own files (card, post text, composites) by name, with their bytes.
    using ProductFiles = std::map<std::string, std::string>;
    ProductFiles productFiles(int n) const
    {
        ProductFiles files;
        const fs::path folder = qv::test::batch_product_folder(out_, n);
        for (const char* name :
             {"优惠券.bmp", "优惠券.png", "文案.txt", "合成图片1.gif", "合成图片2.gif", "合成图片3.gif"}) {
            const fs::path file = folder / qv::test::utf8_name(name);
            if (fs::exists(file)) {
                files[name] = qv::test::read_bytes(file);
            }
        }
        return files;
    }

    std::vector<qv::CsvRow> summaryRows() const
    {
        return qv::read_csv(qv::test::read_bytes(qv::batch::batch_summary_file(out_))).rows;
    }

    void startChild(QProcess& child, const QStringList& numbers, int pauseMs)
    {
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{u"--batch-child"_s, QString::fromStdString(site_->ini().string()),
                                QString::fromStdU16String(out_.u16string()), QString::number(pauseMs)} +
                        numbers);
        QVERIFY(child.waitForStarted());
    }

    static void kill(QProcess& child)
    {
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    std::unique_ptr<qv::test::BatchSite> site_;
    fs::path out_;
    int folders_ = 0;
};

int main(int argc, char** argv)
{
    try {
        QApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 1 && args[1] == u"--batch-child"_s) {
            return run_batch_child(args.mid(2));
        }
        TestBatchRunner test;
        return QTest::qExec(&test, argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test_batch_runner: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "test_batch_runner: an exception of an unknown kind\n");
    }
    return 7;
}

#include "test_batch_runner.moc"
