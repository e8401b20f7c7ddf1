// The batch end to end: the real web engine, offscreen, against the sample shop site over
// HTTPS, through the program's own start-up (Shell) and its batch window. Five products,
// one of which fails on every attempt and one of which needs a sign-in; the batch is
// stopped after the second and started again on the same folder.

#include "app/shell.h"
#include "batch/batch.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"
#include "common/context.h"
#include "common/csv.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "tests/reviews/engine_page.h"
#include "tests/reviews/engine_site_run.h"
#include "tests/reviews/own_network.h"
#include "tests/reviews/web_trust.h"
#include "ui/batch_window.h"
#include "ui/browser_window.h"
#include "ui/main_window.h"
#include "ui/web_engine_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace qv::test {

WebTrust*& web_trust()
{
    static WebTrust* trust = nullptr;
    return trust;
}

} // namespace qv::test

namespace {

using namespace Qt::Literals::StringLiterals;
namespace fs = std::filesystem;
using qv::batch::ProductState;

constexpr int kStepTimeout = 30000; // ms; a product normally takes a few seconds

// The products, in the batch's order: two healthy ones, one whose page answers 500, one
// whose review list wants a sign-in, and one more healthy one.
const QStringList kIds = {u"880000000001"_s, u"880000000002"_s, u"880000000043"_s, u"880000000048"_s,
                          u"880000000003"_s};

QString support_dir()
{
    const QString dir = qEnvironmentVariable("QUORVIX_TEST_SUPPORT");
    return dir.isEmpty() ? QStringLiteral(QUORVIX_TEST_SUPPORT_DIR) : dir;
}

std::string read_whole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

fs::path utf8(const char* name)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
}

class BatchEndToEndTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's start-up takes the context it finds: the sample site's hosts.
        QVERIFY2(site_.start(support_dir()), site_.error());
        qputenv("QUORVIX_CONFIG", QByteArray::fromStdString((site_.folder() / "config.ini").string()));
        sitePort_ = site_.httpsPort();
        photoPort_ = site_.httpPort();
        shell_ = std::make_unique<qv::app::Shell>(); // the real web browser
        shell_->show();
        runner_ = shell_->mainWindow().findChild<qv::batch::BatchRunner*>();
        panel_ = shell_->mainWindow().findChild<qv::batch::BatchPanel*>();
        QVERIFY(runner_ && panel_);
        runner_->seed(17);
    }

    void cleanupTestCase()
    {
        shell_.reset();
        qunsetenv("QUORVIX_CONFIG");
        site_.stop();
    }

    void fiveProductsStoppedAfterTheSecondAndStartedAgain()
    {
        const fs::path out = site_.folder() / "批量输出";
        siteGet("/__requests?clear=1");

        // The user opens 批量 → 批量采集…, pastes the five addresses and picks the folder.
        shell_->mainWindow().controls().batchCollect->trigger();
        qv::ui::BatchWindow& window = panel_->window();
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 60000);
        const qv::ui::BatchControls& c = window.controls();
        QStringList lines;
        for (const QString& id : kIds) {
            lines << u"https://127.0.0.1:%1/item.htm?id=%2"_s.arg(sitePort_).arg(id);
        }
        c.addressInput->setPlainText(lines.join(u'\n'));
        QTest::mouseClick(c.addButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(c.rows->rowCount(), 5, 60000);
        QCOMPARE(c.rows->text(2, qv::ui::kItemIdColumn), kIds[2]);
        c.outputFolder->setText(QString::fromStdU16String(out.u16string()));
        c.pauseSeconds->setValue(0);
        QVERIFY(c.makeCard->isChecked() && c.makeReviews->isChecked() && c.makeGifs->isChecked());
        QCOMPARE(c.gifCount->value(), 3);

        // Stopped as soon as the second product is done (during the pause after it).
        bool stopAsked = false;
        auto stopAfterSecond =
            connect(runner_, &qv::batch::BatchRunner::productChanged, this, [&](std::size_t i) {
                if (i == 1 && runner_->batch()->products()[1].state == ProductState::Done && !stopAsked) {
                    stopAsked = true;
                    QMetaObject::invokeMethod(
                        c.stopButton, [&c] { QTest::mouseClick(c.stopButton, Qt::LeftButton); },
                        Qt::QueuedConnection);
                }
            });
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QTRY_VERIFY(runner_->active()); // the folder is opened off the window thread
        QTRY_VERIFY_WITH_TIMEOUT(runner_->phase() == qv::batch::BatchRunner::Phase::Idle && stopAsked,
                                 kStepTimeout * 3);
        disconnect(stopAfterSecond);

        auto states = [&] {
            std::vector<ProductState> s;
            runner_->batch()->flush(); // the state is written on the batch's worker
            for (const auto& p : qv::batch::read_saved_state(out).products) {
                s.push_back(p.state);
            }
            return s;
        };
        QCOMPARE(states(),
                 (std::vector<ProductState>{ProductState::Done, ProductState::Done, ProductState::Waiting,
                                            ProductState::Waiting, ProductState::Waiting}));
        QCOMPARE(c.rows->text(1, qv::ui::kStateColumn), u"完成"_s);
        QCOMPARE(c.startButton->text(), u"开始"_s);
        QVERIFY(c.startButton->isEnabled());
        QVERIFY(!c.stopButton->isEnabled());

        // Started again on the same folder: the other three, and nothing of the first two again.
        siteGet("/__requests?clear=1");
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QTRY_VERIFY(runner_->active()); // the folder is opened off the window thread
        QCOMPARE(runner_->current(), std::optional<std::size_t>(2));

        // The fourth product's review list wants a sign-in: the batch waits, the browser
        // window shows the sign-in page, and the batch goes on by itself after it.
        QTRY_VERIFY_WITH_TIMEOUT(runner_->phase() == qv::batch::BatchRunner::Phase::WaitingForUser,
                                 kStepTimeout * 2);
        QCOMPARE(runner_->current(), std::optional<std::size_t>(3));
        // Its title shows as soon as its page has been read.
        QVERIFY(c.rows->text(3, qv::ui::kTitleColumn).endsWith(u"批量样品48"_s));
        QVERIFY(c.status->text().contains(u"登录"_s));
        // The batch owns the collection while it runs.
        QVERIFY(!shell_->mainWindow().controls().collectButton->isEnabled());
        QCOMPARE(c.rows->text(2, qv::ui::kStateColumn), u"失败"_s);
        QVERIFY(shell_->browserWindow().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(pageReady(u"/member/login.jhtml"_s, u"J_SubmitStatic"_s), kStepTimeout);
        takeScreenshot(window, u"batch-waiting-for-sign-in.png"_s);
        QVERIFY(qv::test::click_element(view(), u"J_SubmitStatic"_s));

        QTRY_VERIFY_WITH_TIMEOUT(runner_->phase() == qv::batch::BatchRunner::Phase::Finished,
                                 kStepTimeout * 3);
        takeScreenshot(window, u"batch-finished.png"_s);
        QCOMPARE(states(),
                 (std::vector<ProductState>{ProductState::Done, ProductState::Done, ProductState::Failed,
                                            ProductState::Done, ProductState::Done}));

        // The second start asked the site for none of the first two products' pages.
        std::map<QString, int> itemRequests;
        const QStringList requests =
            QString::fromStdString(qv::text_from_bytes(siteGet("/__requests"))).split(u'\n');
        for (const QString& line : requests) {
            const QStringList words = line.split(u' ');
            if (words.size() == 3 && words[2].startsWith(u"/item.htm?id="_s)) {
                ++itemRequests[words[2].mid(13)];
            }
        }
        QCOMPARE(itemRequests[kIds[0]], 0);
        QCOMPARE(itemRequests[kIds[1]], 0);
        QCOMPARE(itemRequests[kIds[2]], 2); // tried once more before it failed
        QCOMPARE(itemRequests[kIds[3]], 1);
        QCOMPARE(itemRequests[kIds[4]], 1);

        // Each product that was done has its folder with everything it made.
        const auto products = runner_->batch()->products();
        for (std::size_t i : {0, 1, 3, 4}) {
            const qv::batch::ProductRecord& p = products[i];
            QCOMPARE(p.attempts, 1);
            const fs::path folder = out / qv::batch::product_folder_name(p.item_id, p.title);
            QVERIFY2(fs::is_directory(folder), folder.c_str());
            QVERIFY(p.title.find(qv::utf8_to_gbk("批量样品")) != std::string::npos);
            const std::string bmp = read_whole(folder / utf8(qv::batch::kCardBmpName));
            QVERIFY(bmp.size() > 54 && bmp.compare(0, 2, "BM") == 0);
            QCOMPARE(static_cast<int>(static_cast<unsigned char>(bmp[28])), 32); // bits per pixel
            const QImage png(QString::fromStdU16String((folder / utf8(qv::batch::kCardPngName)).u16string()));
            QCOMPARE(png.size(), QSize(408, 480));
            const QImage fromBmp = QImage::fromData(reinterpret_cast<const uchar*>(bmp.data()),
                                                    static_cast<int>(bmp.size()), "BMP");
            QCOMPARE(png.convertToFormat(QImage::Format_RGB32),
                     fromBmp.convertToFormat(QImage::Format_RGB32));

            const std::string csv = read_whole(folder / utf8("评论.csv"));
            const auto rows = qv::read_csv(csv).rows;
            QCOMPARE(rows.size(), std::size_t{1} + static_cast<std::size_t>(p.reviews));
            QVERIFY(p.reviews > 0);
            QCOMPARE(p.photos, 5);
            std::size_t photoFiles = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / utf8("图片"))) {
                ++photoFiles;
            }
            QCOMPARE(photoFiles, std::size_t{5});
            QCOMPARE(p.gifs, 3);
            for (int n = 1; n <= 3; ++n) {
                const std::string gif = read_whole(folder / qv::batch::composite_file_name(n));
                QVERIFY(gif.compare(0, 6, "GIF89a") == 0);
            }
            // Every file the state names is there.
            for (const fs::path& f : p.files) {
                QVERIFY2(fs::is_regular_file(out / f), (out / f).c_str());
            }
        }
        QCOMPARE(products[2].attempts, 2);
        QVERIFY(products[2].reason.find("500") != std::string::npos);
        QVERIFY(!fs::exists(out / qv::batch::product_folder_name(products[2].item_id, products[2].title)) ||
                fs::is_empty(out / qv::batch::product_folder_name(products[2].item_id, products[2].title)));

        // The summary: a row per product with what it gave.
        const std::string summary = read_whole(qv::batch::batch_summary_file(out));
        QVERIFY(summary.compare(0, 3, "\xEF\xBB\xBF") == 0);
        const auto rows = qv::read_csv(summary).rows;
        QCOMPARE(rows.size(), std::size_t{6});
        QCOMPARE(QString::fromStdString(rows[0][0]), u"商品ID"_s);
        for (std::size_t i = 0; i < 5; ++i) {
            const auto& row = rows[i + 1];
            QCOMPARE(QString::fromStdString(row[0]), kIds[static_cast<qsizetype>(i)]);
            QCOMPARE(QString::fromStdString(row[9]), i == 2 ? u"失败"_s : u"完成"_s);
        }
        // Product 1's price on the sample site is 12.10; the coupon and the price after it
        // follow from the 折扣率 box as the single-product flow computes them.
        QCOMPARE(QString::fromStdString(rows[1][3]), u"12.10"_s);
        QVERIFY(!rows[1][4].empty() && !rows[1][5].empty());
        QCOMPARE(QString::fromStdString(rows[1][6]), QString::number(products[0].reviews));
        QCOMPARE(QString::fromStdString(rows[1][8]), u"3"_s);
        QVERIFY(!shell_->browserWindow().isVisible());
        QVERIFY(shell_->mainWindow().controls().collectButton->isEnabled());

        // 开始 on the finished batch tries the failed product again, and only that one.
        siteGet("/__requests?clear=1");
        const qv::batch::Batch* finished = runner_->batch();
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        // The folder is opened off the window thread; the batch then runs to its end again.
        QTRY_VERIFY(runner_->batch() != finished);
        QTRY_VERIFY_WITH_TIMEOUT(runner_->phase() == qv::batch::BatchRunner::Phase::Finished,
                                 kStepTimeout * 2);
        const QString retried = QString::fromStdString(qv::text_from_bytes(siteGet("/__requests")));
        QCOMPARE(retried.count(u"/item.htm?id="_s), 2);
        QCOMPARE(retried.count(u"/item.htm?id=%1"_s.arg(kIds[2])), 2);
        QCOMPARE(runner_->batch()->products()[2].state, ProductState::Failed);
        QCOMPARE(runner_->batch()->products()[2].attempts, 2);
    }

    // A slider check on a product's review list holds the batch until the user drags the
    // knob; the batch then goes on by itself.
    void sliderCheckHoldsTheBatch()
    {
        if (!site_.slider()) {
            const QByteArray why = u"the slider check needs the site on port 443: "_s.toUtf8() +
                                   qv::test::port_443().how.toUtf8();
            QSKIP(why.constData());
        }
        const fs::path out = site_.folder() / "滑块批量";
        const std::vector<qv::batch::BatchEntry> list = {
            {qv::utf8_to_gbk("https://127.0.0.1:" + std::to_string(sitePort_) + "/item.htm?id=880000000049"),
             "880000000049"},
            {qv::utf8_to_gbk("https://127.0.0.1:" + std::to_string(sitePort_) + "/item.htm?id=880000000004"),
             "880000000004"}};
        qv::batch::BatchSteps steps;
        steps.gifs = 1;
        qv::batch::PaceSettings pace;
        pace.base = std::chrono::milliseconds(0);
        QVERIFY(runner_->start(out, list, steps, pace));

        QTRY_VERIFY_WITH_TIMEOUT(runner_->phase() == qv::batch::BatchRunner::Phase::WaitingForUser,
                                 kStepTimeout);
        QVERIFY2(runner_->statusText().contains(u"滑动条"_s), qPrintable(runner_->statusText()));
        QVERIFY(shell_->browserWindow().isVisible());
        auto* unblock = shell_->browserWindow().controls().unblockButton;
        QTRY_VERIFY_WITH_TIMEOUT(unblock->isEnabled(), kStepTimeout);
        QTest::mouseClick(unblock, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageReady(u"//feedRateList.htm"_s, u"nc-knob"_s), kStepTimeout);
        QVERIFY(qv::test::drag_knob_to_the_end(view()));

        QTRY_VERIFY_WITH_TIMEOUT(runner_->phase() == qv::batch::BatchRunner::Phase::Finished,
                                 kStepTimeout * 2);
        const auto& products = runner_->batch()->products();
        QCOMPARE(products[0].state, ProductState::Done);
        QCOMPARE(products[1].state, ProductState::Done);
        QCOMPARE(products[0].attempts, 1);
        QVERIFY(products[0].reviews > 0);
        QCOMPARE(products[0].gifs, 1);
        QVERIFY(!shell_->browserWindow().isVisible());
    }

private:
    qv::Bytes siteGet(const std::string& path) const
    {
        return qv::read_picture("http://127.0.0.1:" + std::to_string(photoPort_) + path);
    }

    QWebEngineView* view() const { return shell_->browserWindow().findChild<QWebEngineView*>(); }
    bool pageReady(const QString& path, const QString& id) const
    {
        return qv::test::page_ready(view(), path, id);
    }

    // A picture for a person to look at, when QUORVIX_SCREENSHOT_DIR names a folder.
    static void takeScreenshot(QWidget& window, const QString& name)
    {
        const QString dir = qEnvironmentVariable("QUORVIX_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            return;
        }
        QDir().mkpath(dir);
        window.grab().save(dir + u'/' + name);
    }

    qv::test::EngineSiteRun site_;
    int sitePort_ = 0;
    int photoPort_ = 0;
    std::unique_ptr<qv::app::Shell> shell_;
    qv::batch::BatchRunner* runner_ = nullptr;
    qv::batch::BatchPanel* panel_ = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    qv::test::set_up_port_443(); // before any thread starts
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const char* support = std::getenv("QUORVIX_TEST_SUPPORT");
    auto trust = std::make_unique<qv::test::WebTrust>(support ? support : QUORVIX_TEST_SUPPORT_DIR);
    qv::test::web_trust() = trust.get();
    qv::ui::prepare_web_engine_environment();

    QApplication app(argc, argv);
    BatchEndToEndTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    qv::test::web_trust() = nullptr;
    return failed;
}

#include "qtest_batch_end_to_end.moc"
