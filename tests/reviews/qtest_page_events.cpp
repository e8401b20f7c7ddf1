// The page-event procedure on the real windows, with a fake browser control.

#include "qtest_suites.h"

#include "common/context.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/settings.h"
#include "common/sites.h"
#include "review_fixtures.h"
#include "reviews/browser_logic.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/file_jobs.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <optional>

#include <memory>
#include <thread>

namespace {

using namespace Qt::Literals::StringLiterals;
using qv::test::FakeBrowser;

const QString kItem = u"612345678901"_s;
// kItem is the id that init hands to collectReviews, and kReviewList carries the same digits as
// auctionNumId with page 1, so every row that expects a navigation to kReviewList relies on the
// two agreeing.
const QString kReviewList =
    u"https://rate.taobao.com/feedRateList.htm?auctionNumId=612345678901&currentPageNum=1"_s;
// The address the browser is sent to on a blocking response; the blocking row's own JSON names a
// different login address, so the rows show the controller opens this fixed address and not the
// one in the response.
const QString kSignIn = u"https://login.taobao.com/member/"
                        u"login.jhtml?tpl_redirect_url=https%3A%2F%2Fpages.tmall.com%2Fwow%2Fjifen%2Fact"
                        "%2Fpoint-details%3Fspm%3D875.7931836%252FB.a2226mz.3.1be44265u6XOHe%26from%3Dtop%"
                        "26scm%3D1027.1.1.4&style="
                        "miniall&enup=true&newMini2=true&full_redirect=true&sub=true&from=tmall&allp=assets_"
                        "css%3D3.0.10/login_pc.css"
                        "&pms=1546230121221"_s;
// The three instructions shown in 状态条2: the table pairs kSignInMessage and kSliderMessage with a
// pane width of 410 and kSignedInMessage with 500.
const QString kSignInMessage = u"请登录淘宝账号，进行解除限制，请稍等！"_s;
const QString kSignedInMessage = u"解除过程中，请勿乱点！"_s;
const QString kSliderMessage = u"点击上方【解除采集限制】，然后将滑动条拉到最右边，进行解除限制！"_s;

// A review response as the browser shows it, JSON in parentheses inside a pre; as
// markersComeFromTheTable shows, "qnaDisabled" alone between other markers does not count as
// review data, while this page does.
const QString kReviewData =
    u"<head></head><body><pre style=\"word-wrap: break-word; white-space: pre-wrap;\">({\"qnaDisabled\":true,"
    "\"comments\":[{\"content\":\"质量很好\",\"rateId\":1}]})</pre></body>"_s;
// The page after a passed slider check; the rows show it sets kfbgb back to 1, hides the window,
// asks for kReviewList again and starts 时钟3 at 1000.
const QString kCheckPassed = u"<head><meta charset=\"utf-8\"><title>验证通过</title><script "
                             u"src=\"https://g.alicdn.com/sd/pointman/js/m.js\">"
                             "</script></head><body>验证通过</body>"_s;

// Each test gets a fresh MainWindow and BrowserWindow around a FakeBrowser with the reviews
// controller installed, then drives it by setting the fake's source and finishing a load, with
// handlePage waiting for pageHandled.
class PageEventTest final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The temporary folder comes first so that QUORVIX_CONFIG can point at a config.ini inside
        // it, and settings written by a test, such as the review time-out, land in a fresh file.
        data_ = std::make_unique<qv::test::TempDataDir>();
        qputenv("QUORVIX_CONFIG", QByteArray::fromStdString((data_->path() / "config.ini").string()));
        // The procedure writes its working copy to C:\\p.txt, so that folder must exist before any
        // page is handled.
        qv::ensure_folder("C:\\");
        context_.emplace(qv::changed_context(&qv::CoreContext::site_hosts, qv::SiteHosts{}));
        main_ = std::make_unique<qv::ui::MainWindow>();
        auto fake = std::make_unique<FakeBrowser>();
        // The raw pointer is taken before the unique_ptr moves into the window, which then owns
        // the fake; fake_ is valid only until window_ is reset.
        fake_ = fake.get();
        window_ = std::make_unique<qv::ui::BrowserWindow>(std::move(fake));
        // Hidden here so that each row's startVisible alone decides the starting state.
        window_->hide();
        // install_reviews needs both windows, so it runs after they exist; the controller it
        // returns is not owned by the test.
        controller_ = &qv::reviews::install_reviews(*main_, *window_);
        // As the collection hands an item over; the tests look at what the pages do next.
        controller_->collectReviews(qv::from_qstring(kItem));
        // Drops the review-list navigation made by collectReviews, so a row's navigations column
        // counts only what the page itself caused.
        fake_->clearNavigations();
    }

    void cleanup()
    {
        // Let the window go whatever its flag says.
        qv::ui::setEditText(box("kfbgb"), u"1"_s);
        // The windows go first, while the context and the config file they were built with still
        // exist; the temporary folder is removed last.
        window_.reset();
        main_.reset();
        context_.reset();
        qunsetenv("QUORVIX_CONFIG");
        data_.reset();
    }

    // source is the loaded page; startVisible and startFlag set the window and kfbgb beforehand;
    // flag and visible are the expected results; status and statusWidth describe the single pane
    // of 状态条2, or no pane at all when status is empty; checkAddress is the expected 编辑框5 text,
    // period that of 时钟3, and checkButton whether yjcj5 is enabled.
    void procedure_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("startVisible");
        QTest::addColumn<QString>("startFlag");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("statusWidth");
        QTest::addColumn<QStringList>("navigations");
        QTest::addColumn<QString>("checkAddress");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("checkButton");

        QTest::newRow("review data hides and starts the timer")
            << kReviewData << false << u"1"_s << u"1"_s << false << QString() << 0 << QStringList()
            << QString() << 1000 << true;
        // Even when the window is up for the slider check with kfbgb at 2, review data sets kfbgb
        // to 1 and hides the window.
        QTest::newRow("review data after the slider check")
            << kReviewData << true << u"2"_s << u"1"_s << false << QString() << 0 << QStringList()
            << QString() << 1000 << true;
        // kfbgb goes from 1 to 2 and the window is shown, and the only navigation is to kSignIn,
        // not to the address inside the JSON.
        QTest::newRow("blocking response shows the sign-in page")
            << u"<head></head><body><pre>{\"rgv587_flag\":\"sm\",\"url\":\"https://login.taobao.com/member/"
               "login.jhtml?redirectURL=https%3A%2F%2Frate.taobao.com&amp;style=mini\"}</pre></body>"_s
            << false << u"1"_s << u"2"_s << true << kSignInMessage << 410 << QStringList{kSignIn} << QString()
            << 0 << false;
        // The sign-in form changes nothing visible: the window stays up with kfbgb at 2, no
        // message and no navigation.
        QTest::newRow("sign-in page only refuses closing")
            << u"<head><title>淘宝网 - 淘！我喜欢</title></head><body><form "
               u"action=\"https://login.taobao.com/"
               "member/login.jhtml\" method=\"post\"></form></body>"_s
            << true << u"2"_s << u"2"_s << true << QString() << 0 << QStringList() << QString() << 0 << false;
        // This row and the next two differ only in the host seen in the head; each shows the
        // signed-in message at width 500 and asks for kReviewList again.
        QTest::newRow("after sign-in, page-fragment host")
            << u"<head><link rel=\"stylesheet\" href=\"https://www.tmall.com/tmbase/1.0.3/css/base.css\"></head>"_s
            << true << u"2"_s << u"2"_s << true << kSignedInMessage << 500 << QStringList{kReviewList}
            << QString() << 0 << false;
        QTest::newRow("after sign-in, mall-bar host")
            << u"<head><script src=\"https://mallbar.tmall.com/getMallBar?callback=cb&amp;v=3\"></script></head>"_s
            << true << u"2"_s << u"2"_s << true << kSignedInMessage << 500 << QStringList{kReviewList}
            << QString() << 0 << false;
        QTest::newRow("after sign-in, messaging host")
            << u"<head><script src=\"https://wangwang.taobao.com/member/webww/1.2.0/webww.js\"></script></head>"_s
            << true << u"2"_s << u"2"_s << true << kSignedInMessage << 500 << QStringList{kReviewList}
            << QString() << 0 << false;
        // The "&amp;" entities become "&" in 编辑框5 while ":443//" is kept as it is; nothing is
        // navigated, yjcj5 is enabled and 时钟3 stays at 0.
        QTest::newRow("slider check with escaped ampersands")
            << u"<head><title>验证码拦截</title></head><body><a id=\"nc-entry\" "
               u"href=\"https://rate.taobao.com:443//"
               "feedRateList.htm?auctionNumId=612345678901&amp;currentPageNum=1&amp;x5step=1\">拖动滑块</a></body>"_s
            << false << u"1"_s << u"2"_s << true << kSliderMessage << 410 << QStringList()
            << u"https://rate.taobao.com:443//feedRateList.htm?auctionNumId=612345678901&currentPageNum=1&x5step=1"_s
            << 0 << true;
        QTest::newRow("check passed") << kCheckPassed << true << u"2"_s << u"1"_s << false << QString() << 0
                                      << QStringList{kReviewList} << QString() << 1000 << true;
        // Both pages at once give the same result as the check alone: one navigation to
        // kReviewList and a period of 1000.
        QTest::newRow("check passed and review data at once")
            << kCheckPassed + kReviewData << true << u"2"_s << u"1"_s << false << QString() << 0
            << QStringList{kReviewList} << QString() << 1000 << true;
        // Nothing in the window changes, yet the end of procedure still expects the page in the
        // file and in 编辑框6.
        QTest::newRow("nothing matches")
            << u"<head><title>404 Not Found</title></head><body><h1>404</h1></body>"_s << false << u"1"_s
            << u"1"_s << false << QString() << 0 << QStringList() << QString() << 0 << false;
        QTest::newRow("line ends and tabs reach the file as they are")
            << u"<head>\r\n\t<title>商品</title>\r\n</head>\n<body>\r</body>"_s << false << u"1"_s << u"1"_s
            << false << QString() << 0 << QStringList() << QString() << 0 << false;
        // An empty page leaves a visible window with kfbgb at 2 untouched.
        QTest::newRow("empty source") << QString() << true << u"2"_s << u"2"_s << true << QString() << 0
                                      << QStringList() << QString() << 0 << false;
    }

    void procedure()
    {
        QFETCH(QString, source);
        QFETCH(bool, startVisible);
        QFETCH(QString, startFlag);
        QFETCH(QString, flag);
        QFETCH(bool, visible);
        QFETCH(QString, status);
        QFETCH(int, statusWidth);
        QFETCH(QStringList, navigations);
        QFETCH(QString, checkAddress);
        QFETCH(int, period);
        QFETCH(bool, checkButton);

        // The earlier text in C:\\p.txt makes the final comparison prove that the file was
        // rewritten for this page, not left over.
        window_->setVisible(startVisible);
        qv::ui::setEditText(box("kfbgb"), startFlag);
        qv::write_file("C:\\p.txt", std::string_view("an earlier page"));

        fake_->setSource(source);
        QElapsedTimer clock;
        clock.start();
        // handlePage is true only when exactly one pageHandled arrives within 60 s; the clock
        // spans that wait, so the slider's pause is measured.
        QVERIFY(handlePage());

        QCOMPARE(qv::ui::editText(box("kfbgb")), flag);
        QCOMPARE(window_->isVisible(), visible);
        auto* bar = qv::ui::child<qv::ui::StatusBar>(window_.get(), "状态条2");
        // An empty status column means no pane at all, not a pane holding an empty text; both
        // texts and widths are checked.
        QCOMPARE(bar->paneTexts(), status.isEmpty() ? QStringList() : QStringList{status});
        QCOMPARE(bar->paneWidths(), status.isEmpty() ? QList<int>() : QList<int>{statusWidth});
        QCOMPARE(fake_->navigations(), navigations);
        QCOMPARE(qv::ui::editText(box("编辑框5")), checkAddress);
        QCOMPARE(qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3")->period(), period);
        QCOMPARE(qv::ui::child<QPushButton>(window_.get(), "yjcj5")->isEnabled(), checkButton);
        if (!checkAddress.isEmpty()) {
            // The slider's address waits half a second before the window shows it.
            QVERIFY(clock.elapsed() >= 500);
        }

        // The working file holds the page as GBK bytes, and 编辑框6 the page.
        const QByteArray utf8 = source.toUtf8();
        // The expected bytes are the page's UTF-8 converted to GBK, compared with what
        // text_from_bytes makes of the file.
        const qv::GbkText expected = qv::utf8_to_gbk(std::string_view(utf8.constData(), utf8.size()));
        QCOMPARE(qv::text_from_bytes(qv::read_file("C:\\p.txt")), expected);
        // (The multi-line box turns every line end into "\n"; the file keeps them.)
        const auto lines = [](const QString& text) {
            // Both sides are normalized in the same way, so only the line-end characters may
            // differ between the box and the source.
            return qv::test::same_line_ends(text).replace(u'\r', u'\n');
        };
        QCOMPARE(lines(qv::ui::editText(box("编辑框6"))), lines(source));
    }

    // The slider's half-second pause is a timer: the window thread goes on meanwhile, and
    // a page that loads during the pause is handled after it, in order.
    void sliderPauseLetsTheWindowRun()
    {
        // A 20 ms timer counts ticks on the window thread; if the slider's pause blocked that
        // thread, the ticks would not advance.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();

        QSignalSpy handled(controller_, &qv::reviews::ReviewsController::pageHandled);
        fake_->setSource(u"<a href=\"https://rate.taobao.com:443//feedRateList.htm?a=1&amp;b=2\">x</a>"_s);
        fake_->finishLoad();
        // Five ticks take about 100 ms, well inside the half-second pause, so the event loop is
        // seen running while no page has been handled yet.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 60000);
        QVERIFY(handled.isEmpty()); // still in the pause
        // The second page finishes loading during the pause; two handled pages are awaited, the
        // slider page's first, and the checks after it show the review data was handled last.
        fake_->setSource(kReviewData);
        fake_->finishLoad();
        QTRY_COMPARE_WITH_TIMEOUT(handled.count(), 2, 60000);

        QCOMPARE(qv::ui::editText(box("编辑框5")),
                 u"https://rate.taobao.com:443//feedRateList.htm?a=1&b=2"_s);
        QVERIFY(qv::ui::child<QPushButton>(window_.get(), "yjcj5")->isEnabled());
        // The review data came second: the window is hidden again and the file holds it.
        QVERIFY(!window_->isVisible());
        QCOMPARE(qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3")->period(), 1000);
        QVERIFY(qv::text_from_bytes(qv::read_file("C:\\p.txt")).find("qnaDisabled") != std::string::npos);
    }

    // After the browser is sent to the review list, the stage ends within the time-out
    // of config.ini unless the data or a page that waits for the user comes.
    void reviewListThatNeverLoadsEndsTheStage()
    {
        // A time-out of one second in config.ini; the failure message below names that same 1
        // second.
        QVERIFY(qv::write_setting(qv::settings_key_review_timeout(), "1"));
        controller_->collectReviews(qv::from_qstring(kItem));
        QCOMPARE(mainStatus(), QStringList{u"一键采集中，正在加载评论，请稍等！"_s});
        QVERIFY(controller_->waitingForReviews());
        QVERIFY(!window_->isVisible());

        // The wait allows up to 60 s for the one-second time-out, so a slow machine does not fail
        // the test.
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->waitingForReviews(), 60000);
        QCOMPARE(mainStatus(),
                 QStringList{u"评论加载失败：1秒内没有收到评论，请查看弹出窗口中的页面，检查网络后重试"_s});
        // On time-out the window is shown so that the page can be looked at, and the only
        // navigation was the review list.
        QVERIFY(window_->isVisible());
        QCOMPARE(fake_->navigations(), QStringList{kReviewList});
    }

    // However the review stage ends early, the review list's load in the browser is
    // stopped: the next product's request never shares the site with it.
    void reviewStageEndStopsTheListsLoad_data()
    {
        QTest::addColumn<bool>("timeOut");
        // The stage ends either by its own one-second time-out or by cancelReviewStage; the load
        // must be stopped in both cases.
        QTest::newRow("time-out") << true;
        QTest::newRow("cancelled") << false;
    }

    void reviewStageEndStopsTheListsLoad()
    {
        QFETCH(bool, timeOut);
        QVERIFY(qv::write_setting(qv::settings_key_review_timeout(), "1"));
        controller_->collectReviews(qv::from_qstring(kItem));
        // loading() proves the navigation to the review list started a load in the fake before the
        // stage ends.
        QVERIFY(fake_->loading());
        if (timeOut) {
            QTRY_VERIFY_WITH_TIMEOUT(!controller_->reviewStageActive(), 60000);
        } else {
            controller_->cancelReviewStage();
        }
        QVERIFY(!fake_->loading());
        QCOMPARE(fake_->navigations(), QStringList{kReviewList});
    }

    void pageThatWaitsForTheUserHasNoTimeout_data()
    {
        // The two pages that wait for the user, each with the message it puts into 状态条1 of the
        // main window.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("status");
        QTest::newRow("sign-in")
            << u"<pre>{\"rgv587_flag\":\"sm\",\"url\":\"https://login.taobao.com/member/login.jhtml\"}</pre>"_s
            << u"请在弹出的窗口中登录淘宝账号，登录后会继续采集评论"_s;
        QTest::newRow("slider check")
            << u"<a href=\"https://rate.taobao.com:443//feedRateList.htm?a=1\">x</a>"_s
            << u"请在弹出的窗口中点击【解除采集限制】，然后将滑动条拉到最右边，完成后会继续采集评论"_s;
    }

    void pageThatWaitsForTheUserHasNoTimeout()
    {
        QFETCH(QString, source);
        QFETCH(QString, status);
        QVERIFY(qv::write_setting(qv::settings_key_review_timeout(), "1"));
        controller_->collectReviews(qv::from_qstring(kItem));
        fake_->setSource(source);
        QVERIFY(handlePage());
        QCOMPARE(mainStatus(), QStringList{status});
        // The wait for reviews is dropped once such a page arrives; 1.5 s is longer than the
        // one-second time-out, so an unchanged status and a visible window afterwards show no
        // time-out fired.
        QVERIFY(!controller_->waitingForReviews());
        QTest::qWait(1500);
        QCOMPARE(mainStatus(), QStringList{status});
        QVERIFY(window_->isVisible());

        // Signed in: the review list is asked for again, and awaited again.
        fake_->setSource(u"<head><link href=\"https://www.tmall.com/tmbase/1.0.3/css/base.css\"></head>"_s);
        // A page from the page-fragment host counts as signed in: the status returns to loading
        // and the wait starts again.
        QVERIFY(handlePage());
        QCOMPARE(mainStatus(), QStringList{u"一键采集中，正在加载评论，请稍等！"_s});
        QVERIFY(controller_->waitingForReviews());
        // The data ends the wait; the extraction ends the run.
        fake_->setSource(kReviewData);
        QVERIFY(handlePage());
        QVERIFY(!controller_->waitingForReviews());
        // The extraction is still running after handlePage returns, so its end is awaited
        // separately before the final status is checked.
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(mainStatus(), QStringList{u"一键采集完成！"_s});
    }

    // A second instruction replaces the first one in the status bar.
    void statusShowsOneMessage()
    {
        // First the signed-in message, then the slider message; 状态条2 must end with the slider
        // message as its only pane.
        fake_->setSource(u"<script src=\"https://www.tmall.com/tmbase/x.js\"></script>"_s);
        QVERIFY(handlePage());
        fake_->setSource(u"<a href=\"https://rate.taobao.com:443//feedRateList.htm?a=1\">x</a>"_s);
        QVERIFY(handlePage());
        auto* bar = qv::ui::child<qv::ui::StatusBar>(window_.get(), "状态条2");
        QCOMPARE(bar->paneTexts(), QStringList{kSliderMessage});
    }

    // A failed load is saved and tested like any other.
    void failedLoadIsHandled()
    {
        fake_->setSource(kReviewData);
        QSignalSpy handled(controller_, &qv::reviews::ReviewsController::pageHandled);
        // finishLoad(false) reports a failed load, yet pageHandled still comes and the review data
        // starts 时钟3.
        fake_->finishLoad(false);
        QVERIFY(handled.wait(60000));
        QCOMPARE(qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3")->period(), 1000);
    }

    void checkButtonOpensTheStoredAddress()
    {
        auto* button = qv::ui::child<QPushButton>(window_.get(), "yjcj5");
        fake_->setSource(u"<a href=\"https://rate.taobao.com:443//feedRateList.htm?id=1&amp;x=2\">x</a>"_s);
        QVERIFY(handlePage());
        // yjcj5 opens the unescaped address stored in 编辑框5 from the slider page.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(fake_->navigations(),
                 QStringList{u"https://rate.taobao.com:443//feedRateList.htm?id=1&x=2"_s});

        // The button stays enabled; with the box emptied it opens an empty address.
        qv::ui::setEditText(box("编辑框5"), QString());
        QTest::mouseClick(button, Qt::LeftButton);
        // The empty box produces a second navigation, to an empty address.
        QCOMPARE(fake_->navigations().size(), 2);
        QCOMPARE(fake_->navigations().last(), QString());
    }

    void closingIsRefusedWhileTheUserActs()
    {
        fake_->setSource(u"<form action=\"https://login.taobao.com/member/login.jhtml\"></form>"_s);
        QVERIFY(handlePage());
        window_->show();
        // While the sign-in form is the page, close() returns false and the window stays up.
        QVERIFY(!window_->close());
        QVERIFY(window_->isVisible());

        fake_->setSource(kCheckPassed);
        QVERIFY(handlePage());
        // The check-passed page sets kfbgb to 1, and from then on close() succeeds and hides the
        // window.
        QCOMPARE(qv::ui::editText(box("kfbgb")), u"1"_s);
        window_->show();
        QVERIFY(window_->close());
        QVERIFY(!window_->isVisible());
    }

    // The item id is the one the collection handed over: hqddtbid shows it, and a text
    // written into that box afterwards changes nothing.
    void itemIdIsTheOneHandedOver()
    {
        // collectReviews("42") shows 42 in hqddtbid and builds the review-list address from it.
        controller_->collectReviews("42");
        QCOMPARE(qv::ui::editText(box("hqddtbid")), u"42"_s);
        const QString reviewList =
            u"https://rate.taobao.com/feedRateList.htm?auctionNumId=42&currentPageNum=1"_s;
        QCOMPARE(fake_->navigations().last(), reviewList);

        qv::ui::setEditText(box("hqddtbid"), u"7"_s);
        fake_->setSource(kCheckPassed);
        QVERIFY(handlePage());
        // Although hqddtbid now says 7, the check-passed page still asks for the list of 42.
        QCOMPARE(fake_->navigations().last(), reviewList);
    }

    // The markers come from the program's table, whatever the boxes hold.
    void markersComeFromTheTable()
    {
        auto* timer = qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3");
        // The period is zeroed first, so a later 1000 can only come from the page just handled.
        timer->setPeriod(0);
        qv::ui::setEditText(box("hqhdt3"), u"[["_s);
        qv::ui::setEditText(box("hqhdt4"), u"]]"_s);
        fake_->setSource(u"x[[qnaDisabled]]x"_s);
        // "[[" and "]]" typed into hqhdt3 and hqhdt4 do not make this page count as review data.
        QVERIFY(handlePage());
        QCOMPARE(timer->period(), 0);
        fake_->setSource(kReviewData);
        QVERIFY(handlePage());
        QCOMPARE(timer->period(), 1000);
    }

    void severalMegabytePage()
    {
        QString big = u"<head></head><body><pre>"_s;
        const QString chunk = u"评价内容很长很长 {\"x\" https://rate.taobao.com:443/x "_s;
        // size counts UTF-16 units, so the loop stops at or just above 3 Mi characters; the chunk
        // mixes Chinese text, braces, quotes and the site address, and the review data at the very
        // end must still be found.
        while (big.size() < qsizetype{3} * 1024 * 1024) {
            big += chunk;
        }
        fake_->setSource(big + kReviewData);
        QVERIFY(handlePage());
        QCOMPARE(qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3")->period(), 1000);
        // Every character takes at least one GBK byte and the review data is added on top, so the
        // file exceeds 3 MiB when the whole page is written.
        QVERIFY(qv::read_file("C:\\p.txt").size() > std::size_t{3} * 1024 * 1024);
    }

    // A page's conversion and its copy in C:\\p.txt happen on the file worker: when the
    // page is handed over, the box and the file still hold the page before; when its
    // events have run, both hold the new one.
    void pageIsConvertedAndWrittenOffTheWindowThread()
    {
        qv::write_file("C:\\p.txt", std::string_view("an earlier page"));
        qv::ui::setEditText(box("编辑框6"), u"an earlier page"_s);
        QSignalSpy handled(controller_, &qv::reviews::ReviewsController::pageHandled);
        // The page is handed over directly rather than through a load; right after the call, the
        // file and 编辑框6 still hold the earlier page, showing that the work is deferred.
        controller_->handlePageSource(kReviewData);
        QCOMPARE(qv::text_from_bytes(qv::read_file("C:\\p.txt")), std::string("an earlier page"));
        QCOMPARE(qv::ui::editText(box("编辑框6")), u"an earlier page"_s);
        QVERIFY(handled.wait(30000));
        // The last file job ran on a thread other than the test's own, so the conversion and the
        // write are off the window thread.
        QVERIFY(qv::ui::file_jobs(*main_).lastJobThread() != std::this_thread::get_id());
        const QByteArray utf8 = kReviewData.toUtf8();
        QCOMPARE(qv::text_from_bytes(qv::read_file("C:\\p.txt")),
                 qv::utf8_to_gbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
        QCOMPARE(qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3")->period(), 1000);
    }

private:
    // Looks up a child of the browser window by its object name.
    QWidget* box(const char* name) const { return qv::ui::child<QWidget>(window_.get(), name); }
    QStringList mainStatus() const
    {
        return qv::ui::child<qv::ui::StatusBar>(main_.get(), "状态条1")->paneTexts();
    }

    // Finishes a load and waits until the controller has handled the page's source.
    bool handlePage()
    {
        // The spy exists before finishLoad, so an emission made during the call is caught too; a
        // count of one rejects a load handled twice before wait returns.
        QSignalSpy handled(controller_, &qv::reviews::ReviewsController::pageHandled);
        fake_->finishLoad();
        return handled.wait(60000) && handled.count() == 1;
    }

    std::unique_ptr<qv::test::TempDataDir> data_;
    // Kept in an optional so that init can emplace it and cleanup can end it before the temporary
    // folder goes.
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> window_;
    // Not owned: the fake belongs to window_.
    FakeBrowser* fake_ = nullptr;
    qv::reviews::ReviewsController* controller_ = nullptr;
};

} // namespace

int run_page_event_tests(int argc, char** argv)
{
    PageEventTest test;
    // Runs every slot of the suite; the result is nonzero when a test fails, and main adds it to
    // its count.
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_page_events.moc"
