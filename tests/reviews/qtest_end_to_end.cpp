// End to end: the real web engine, offscreen, against the sample shop site over HTTPS.
// The site also listens on port 443, so that the slider check's ":443" address leads back
// to it: as root in a network namespace of the test program's own (own_network.h);
// otherwise that leg says plainly that it did not run.

#include "engine_page.h"
#include "engine_site_run.h"
#include "own_network.h"
#include "qtest_suites.h"
#include "web_trust.h"

#include "collect/collection.h"
#include "common/context.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/sites.h"
#include "coupon/card.h"
#include "review_fixtures.h"
#include "reviews/browser_logic.h"
#include "reviews/extraction.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

#include <algorithm>
#include <memory>

namespace {

using namespace Qt::Literals::StringLiterals;
using qv::test::same_line_ends;

constexpr int kEndToEndStepTimeout = 20000; // ms; a step normally takes well under a second
const QString kEndToEndItem = u"612345678901"_s;
const QString kDone = u"一键采集完成！"_s;

// The reviews of the site's sample data that the extraction keeps, in order.
const QString kCollected = u"质量很好，面料柔软透气，尺码标准，穿着很舒服\r\n\r\n好评\r\n\r\n"
                           "发货快，包装严实，颜色和图片一样，已经回购第三次了\r\n\r\n还行\r\n\r\n"_s;

QString support_dir()
{
    const QString dir = qEnvironmentVariable("QUORVIX_TEST_SUPPORT");
    return dir.isEmpty() ? QStringLiteral(QUORVIX_TEST_SUPPORT_DIR) : dir;
}

class EndToEndTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The sample site and its hosts.
        QVERIFY2(site_.start(support_dir()), site_.error());
        if (site_.slider()) {
            qInfo("the site listens on port 443 %s", qPrintable(qv::test::port_443().how));
        } else {
            qWarning("the slider check's leg will not run: %s", qPrintable(qv::test::port_443().how));
        }
        sitePort_ = site_.httpsPort();
        photoPort_ = site_.httpPort();

        main_ = std::make_unique<qv::ui::MainWindow>();
        window_ = std::make_unique<qv::ui::BrowserWindow>(); // the real web browser
        window_->hide();
        // The parts of the program that one collection goes through, as the program installs them.
        qv::coupon::Card& card = qv::coupon::install_card(*main_);
        controller_ = &qv::reviews::install_reviews(*main_, *window_);
        qv::collect::install_collection(*main_, *window_, card, *controller_);
        main_->show();
    }

    void cleanupTestCase()
    {
        if (window_) {
            qv::ui::setEditText(box(window_.get(), "kfbgb"), u"1"_s);
        }
        window_.reset();
        main_.reset();
        site_.stop();
    }

    void init()
    {
        // A fresh start for each collection: the photo folder as the collection leaves it,
        // empty boxes and no photos.
        qv::ensure_folder(qv::utf8_to_gbk("C:\\Quorvix\\"));
        qv::ensure_folder(qv::utf8_to_gbk("C:\\Quorvix\\原图\\"));
        for (int n = 1; n <= 3; ++n) {
            qv::delete_file(qv::reviews::photo_path(n));
            photo(n)->clearPicture();
        }
        qv::ui::setEditText(box(main_.get(), "cjpl"), QString());
        qv::ui::setEditText(box(main_.get(), "bjpl"), QString());
        qv::ui::child<qv::ui::StatusBar>(main_.get(), "状态条1")->deletePane(0);
    }

    void collection()
    {
        QVERIFY(setReviewMode("ok"));
        QVERIFY(startCollection());

        QTRY_COMPARE_WITH_TIMEOUT(mainStatus(), QStringList{kDone}, kEndToEndStepTimeout);
        checkCollected();
        QVERIFY(!window_->isVisible());
        QCOMPARE(qv::ui::editText(box(window_.get(), "kfbgb")), u"1"_s);
    }

    void sliderCheckThenCollection()
    {
        if (!site_.slider()) {
            const QByteArray why =
                u"the slider check's leg was not run: "_s.toUtf8() + qv::test::port_443().how.toUtf8();
            QSKIP(why.constData());
        }
        QVERIFY(setReviewMode("slider"));
        QVERIFY(startCollection());

        // The site answers with its slider-check page: the window asks the user to act.
        auto* button = qv::ui::child<QPushButton>(window_.get(), "yjcj5");
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), kEndToEndStepTimeout);
        QVERIFY(button->isEnabled());
        QCOMPARE(qv::ui::editText(box(window_.get(), "kfbgb")), u"2"_s);
        const QString check = u"https://127.0.0.1:443//feedRateList.htm?auctionNumId=%1&currentPageNum=1"
                              "&_____tmd_____=punish&x5step=1"_s.arg(kEndToEndItem);
        QCOMPARE(qv::ui::editText(box(window_.get(), "编辑框5")), check);
        QCOMPARE(qv::ui::child<qv::ui::StatusBar>(window_.get(), "状态条2")->paneTexts(),
                 QStringList{u"点击上方【解除采集限制】，然后将滑动条拉到最右边，进行解除限制！"_s});
        QVERIFY(!window_->close()); // refused while the user is in the middle of the check

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageReady(u"//feedRateList.htm"_s, u"nc-knob"_s), kEndToEndStepTimeout);
        dragKnobToTheEnd();

        // The check passes: the window hides, the review list loads again and is collected.
        QTRY_COMPARE_WITH_TIMEOUT(mainStatus(), QStringList{kDone}, kEndToEndStepTimeout);
        checkCollected();
        QVERIFY(!window_->isVisible());
        QCOMPARE(qv::ui::editText(box(window_.get(), "kfbgb")), u"1"_s);
    }

    // 采集多页评论 on the site's review list of several pages: the slider check met on page 2
    // is passed once, and the collection goes on from page 2 to the empty page 4.
    void severalPagesWithSliderOnPage2()
    {
        if (!site_.slider()) {
            QSKIP("the slider check's address needs the site on port 443, which only root may open");
        }
        QVERIFY(setModes("review=pages&slider=due"));
        siteGet("/__requests?clear=1");
        qv::reviews::ReviewOptions options;
        options.multi_page = true;
        controller_->setOptions(options);
        QVERIFY(startCollection());

        auto* button = qv::ui::child<QPushButton>(window_.get(), "yjcj5");
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), kEndToEndStepTimeout);
        QVERIFY(qv::ui::editText(box(window_.get(), "编辑框5")).contains(u"&currentPageNum=2&"_s));
        QVERIFY(mainStatus().value(0) != kDone);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pageReady(u"//feedRateList.htm"_s, u"nc-knob"_s), kEndToEndStepTimeout);
        dragKnobToTheEnd();

        QTRY_COMPARE_WITH_TIMEOUT(mainStatus(), QStringList{kDone}, kEndToEndStepTimeout * 2);
        QVERIFY(!window_->isVisible());
        controller_->setOptions({});

        // The review list was asked for page by page, page 2 again after the check.
        QStringList pages;
        int verified = 0;
        const QStringList requests =
            QString::fromStdString(qv::text_from_bytes(siteGet("/__requests"))).split(u'\n');
        for (const QString& line : requests) {
            const QStringList words = line.split(u' ');
            // The slider itself is at "//feedRateList.htm?...&_____tmd_____=punish".
            if (words.size() == 3 && words[2].startsWith(u"/feedRateList.htm?"_s) &&
                !words[2].contains(u"_____tmd_____"_s)) {
                pages << QUrlQuery(QUrl(words[2]).query()).queryItemValue(u"currentPageNum"_s);
            }
            verified += words.size() == 3 && words[2].startsWith(u"/__slider/verify"_s) ? 1 : 0;
        }
        QCOMPARE(pages, (QStringList{u"1"_s, u"2"_s, u"2"_s, u"3"_s, u"4"_s}));
        QCOMPARE(verified, 1);

        QStringList texts;
        for (const auto& record : controller_->collected().records) {
            texts << qv::to_qstring(record.text);
        }
        QCOMPARE(texts.size(), 10);
        QCOMPARE(texts.first(), u"衣服收到了，版型很正，朋友都说好看"_s);
        QCOMPARE(texts[4], u"尺码偏小，建议拍大一码"_s);
        QCOMPARE(texts[5], u"面料不错, 就是有点\"薄\"\n夏天穿正好"_s);
        QCOMPARE(texts.last(), u"包装有点破损，衣服没事"_s);
        QCOMPARE(controller_->lastExtraction().photo_addresses.size(), std::size_t{8});
        QVERIFY(photo(1)->hasImage());
        QVERIFY(setModes("review=ok&slider=due"));
    }

    // The site blocks the review list until the user signs in; after the sign-in the site
    // shows its points page, from which the window goes back to the review list.
    void signInThenCollection()
    {
        QVERIFY(setReviewMode("blocked"));
        QVERIFY(startCollection());

        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), kEndToEndStepTimeout);
        QCOMPARE(qv::ui::child<qv::ui::StatusBar>(window_.get(), "状态条2")->paneTexts(),
                 QStringList{u"请登录淘宝账号，进行解除限制，请稍等！"_s});
        QTRY_VERIFY_WITH_TIMEOUT(pageReady(u"/member/login.jhtml"_s, u"J_SubmitStatic"_s),
                                 kEndToEndStepTimeout);
        QCOMPARE(qv::ui::editText(box(window_.get(), "kfbgb")), u"2"_s);
        QVERIFY(!window_->close());

        const QPoint button = elementCenter(u"J_SubmitStatic"_s);
        QVERIFY(!button.isNull());
        QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, Qt::NoModifier, button);

        QTRY_COMPARE_WITH_TIMEOUT(mainStatus(), QStringList{kDone}, kEndToEndStepTimeout);
        checkCollected();
        QVERIFY(!window_->isVisible());
        QCOMPARE(qv::ui::editText(box(window_.get(), "kfbgb")), u"1"_s);
    }

    // The review list never answers: after the time-out of config.ini the status says so
    // and the window shows the page as it stands.
    void reviewListThatNeverLoads()
    {
        qputenv("QUORVIX_CONFIG", QByteArray::fromStdString((site_.folder() / "config.ini").string()));
        QVERIFY(qv::write_setting(qv::settings_key_review_timeout(), "3"));
        QVERIFY(setReviewMode("hang"));
        QVERIFY(startCollection());
        QCOMPARE(mainStatus(), QStringList{u"一键采集中，正在加载评论，请稍等！"_s});

        QTRY_COMPARE_WITH_TIMEOUT(
            mainStatus(),
            QStringList{u"评论加载失败：3秒内没有收到评论，请查看弹出窗口中的页面，检查网络后重试"_s},
            kEndToEndStepTimeout);
        QVERIFY(window_->isVisible());
        QVERIFY(qv::ui::editText(box(main_.get(), "cjpl")).isEmpty());
        qunsetenv("QUORVIX_CONFIG");
        QVERIFY(setReviewMode("ok"));
    }

    // After the collections above: the engine's profile (the sign-in's cookies) is in the
    // data folder, and nothing of it landed in the desktop's own data folder.
    void engineKeepsItsFilesInTheDataFolder()
    {
        const QString storage = QString::fromStdString((qv::data_dir() / "webengine").string());
        QVERIFY(QFileInfo::exists(storage + u"/Cookies"_s));
        const QString desktopData = qEnvironmentVariable("HOME") + u"/.local/share"_s;
        QDirIterator it(desktopData, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2(!path.contains(u"QtWebEngine"_s), qPrintable(path));
        }
    }

private:
    static QWidget* box(QWidget* window, const char* name) { return qv::ui::child<QWidget>(window, name); }
    qv::ui::PictureBox* photo(int n) const
    {
        return qv::ui::child<qv::ui::PictureBox>(main_.get(), ("tp" + std::to_string(n)).c_str());
    }
    QStringList mainStatus() const
    {
        return qv::ui::child<qv::ui::StatusBar>(main_.get(), "状态条1")->paneTexts();
    }

    bool setReviewMode(const char* mode) const
    {
        const std::string address =
            "http://127.0.0.1:" + std::to_string(photoPort_) + "/__mode?review=" + mode;
        const qv::Bytes answer = qv::read_picture(address);
        return qv::text_from_bytes(answer).find(std::string("review=") + mode) != std::string::npos;
    }

    qv::Bytes siteGet(const std::string& path) const
    {
        return qv::read_picture("http://127.0.0.1:" + std::to_string(photoPort_) + path);
    }

    // Sets modes of the sample site ("review=pages&slider=due").
    bool setModes(const std::string& query) const
    {
        const std::string listing = qv::text_from_bytes(siteGet("/__mode?" + query));
        std::string expected = query;
        std::replace(expected.begin(), expected.end(), '&', '\n');
        for (std::size_t at = 0; at < expected.size();) {
            const std::size_t end = std::min(expected.find('\n', at), expected.size());
            if (listing.find(expected.substr(at, end - at)) == std::string::npos) {
                return false;
            }
            at = end + 1;
        }
        return true;
    }

    // One click on yjcj with the product's address; the collection fetches the product
    // page and sends the browser window to the review list.
    bool startCollection()
    {
        qv::ui::setEditText(box(window_.get(), "hqddtbid"), QString());
        qv::ui::setEditText(box(main_.get(), "cjdz"),
                            u"https://127.0.0.1:%1/item.htm?id=%2"_s.arg(sitePort_).arg(kEndToEndItem));
        QTest::mouseClick(qv::ui::child<QPushButton>(main_.get(), "yjcj"), Qt::LeftButton);
        return QTest::qWaitFor(
            [this] { return qv::ui::editText(box(window_.get(), "hqddtbid")) == kEndToEndItem; },
            kEndToEndStepTimeout);
    }

    void checkCollected()
    {
        QCOMPARE(same_line_ends(qv::ui::editText(box(main_.get(), "cjpl"))), same_line_ends(kCollected));
        QCOMPARE(qv::ui::editText(box(main_.get(), "bjpl")), u"好评还行"_s); // sjscpl is ticked at start
        for (int n = 1; n <= 3; ++n) {
            const qv::Bytes bytes = qv::read_file(qv::reviews::photo_path(n));
            QVERIFY2(bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8, "a JPEG photo on disk");
            QVERIFY(photo(n)->hasImage());
            QCOMPARE(photo(n)->image().size(), QSize(400, 400));
        }
        const auto& last = controller_->lastExtraction();
        QCOMPARE(last.photo_addresses.size(), std::size_t{5});
        QCOMPARE(last.short_reviews.size(), std::size_t{2});
    }

    QWebEngineView* view() const { return window_->findChild<QWebEngineView*>(); }

    bool pageReady(const QString& path, const QString& id) const
    {
        return qv::test::page_ready(view(), path, id);
    }
    QPoint elementCenter(const QString& id) const { return qv::test::element_center(view(), id); }
    void dragKnobToTheEnd() { QVERIFY(qv::test::drag_knob_to_the_end(view())); }

    qv::test::EngineSiteRun site_;
    int sitePort_ = 0;
    int photoPort_ = 0;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> window_;
    qv::reviews::ReviewsController* controller_ = nullptr;
};

} // namespace

int run_end_to_end_tests(int argc, char** argv)
{
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_end_to_end.moc"
