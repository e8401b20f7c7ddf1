// The extraction tick of 时钟3 on the real windows, with the photo reads answered by the test.

#include "qtest_suites.h"

#include "common/context.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/sites.h"
#include "review_fixtures.h"
#include "reviews/browser_logic.h"
#include "reviews/extraction.h"
#include "reviews/review_exporter.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMap>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <optional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace Qt::Literals::StringLiterals;
using qv::GbkText;
using qv::test::gbk;
using qv::test::review_data;
using qv::test::same_line_ends;

// Text placed in box "cjpl" before each test; rows that collect reviews expect new text after it,
// rows that collect nothing expect it unchanged, and the blocking row expects the whole box
// replaced.
const QString kCollectionBefore = u"之前的评论\r\n\r\n"_s;
// Starting text of box "bjpl"; when "sjscpl" is ticked, short reviews are expected straight after
// it, e.g. "开头" followed by "好评" gives "开头好评".
const QString kEditingBefore = u"开头"_s;

// The explicit size keeps any zero byte inside the text, which a copy that stops at the first zero
// would cut off; the zero-byte row depends on this.
QByteArray gbk_bytes(const GbkText& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
// Expected box contents are built from the same GBK text through qv::to_qstring, so each row
// compares Unicode with Unicode.
QString text(const GbkText& gbk_text)
{
    return qv::to_qstring(gbk_text);
}

// The photo addresses of the sample data, as the reads ask for them.
QString read_address(int n)
{
    return u"http://127.0.0.1:1/rate/%1"_s.arg(n);
}
GbkText photo(int n)
{
    // The address exactly as it is written into the review data, without a scheme;
    // lastExtraction() keeps addresses in this form.
    return "127.0.0.1:1/rate/" + std::to_string(n);
}

class ExtractionTickTest final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The data folder comes first because everything created after it writes there; cleanup
        // tears down in the reverse order.
        data_ = std::make_unique<qv::test::TempDataDir>();
        qv::ensure_folder("C:\\");
        qv::SiteHosts hosts;
        // The sample data's photos and the export test's (with nothing there) are on one
        // picture server.
        hosts.pictures = "127.0.0.1:1";
        // Kept in an optional so that cleanup can end the changed context after the windows are
        // gone and before the data folder goes.
        context_.emplace(qv::changed_context(&qv::CoreContext::site_hosts, hosts));
        main_ = std::make_unique<qv::ui::MainWindow>();
        auto fake = std::make_unique<qv::test::FakeBrowser>();
        // A raw pointer taken before ownership moves into the window; it stays valid only until
        // window_ is reset.
        fake_ = fake.get();
        window_ = std::make_unique<qv::ui::BrowserWindow>(std::move(fake));
        // The controller belongs to what install_reviews set up, so controller_ is only used while
        // main_ and window_ live.
        controller_ = &qv::reviews::install_reviews(*main_, *window_);
        // Both are cleared here because the lambda below captures this test object, which is
        // reused for every test and every data row.
        reads_.clear();
        served_.clear();
        // The reader records each address it is asked for in reads_, in call order, and answers
        // with the bytes stored in served_; an address missing from served_ yields an empty
        // QByteArray, which the tests use as a failed read (in the "failed read leaves an empty
        // file" row, read_address(1) is not served, so photo file 1 ends up empty).
        controller_->setPictureReader([this](std::string_view address) {
            const QString key = qv::to_qstring(address);
            reads_.append(key);
            return qv::test::to_bytes(served_.value(key));
        });
        qv::ui::setEditText(box("cjpl"), kCollectionBefore);
        qv::ui::setEditText(box("bjpl"), kEditingBefore);
    }

    void cleanup()
    {
        // The windows go before the context and the data folder, so nothing they own outlives
        // either.
        window_.reset();
        main_.reset();
        context_.reset();
        data_.reset();
    }

    void tick_data()
    {
        // QByteArray() is null, so tick skips the hand-over; QByteArray("") is empty but not null,
        // so it is handed over as an empty working file.
        QTest::addColumn<QByteArray>("page"); // the working file; a null array: no file
        QTest::addColumn<bool>("copyShort");
        QTest::addColumn<bool>("photoFolder");
        // tick stores a distinct picture for each listed address, so a photo written to the wrong
        // file fails the byte comparison.
        QTest::addColumn<QStringList>("served"); // the reads that answer with a picture
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QString>("editing");
        QTest::addColumn<QStringList>("reads");
        // "unsaved" is also used: it expects no file, while the box shows the bytes that were
        // read.
        QTest::addColumn<QStringList>("files"); // photo files 1..3: "picture", "empty" or "none"

        const GbkText good = gbk("好评");
        const GbkText no_review = gbk("此用户没有填写评价。");
        const GbkText b29 = gbk("质量很好，做工精细，物流很快") + "!";
        const GbkText b30 = gbk("质量很好，做工精细，物流非常快");
        // Every photo file and box absent, including the black ones tick prepares beforehand.
        const QStringList none{u"none"_s, u"none"_s, u"none"_s};
        const QStringList all_photos{read_address(1), read_address(2), read_address(3), read_address(4),
                                     read_address(5)};

        // The placeholder review is collected into no box; only "好评" follows the earlier text.
        QTest::newRow("short review and empty-review placeholder, unticked")
            << gbk_bytes(review_data({good, no_review})) << false << true << QStringList()
            << kCollectionBefore + u"好评\r\n\r\n"_s << kEditingBefore << QStringList() << none;
        QTest::newRow("short review and empty-review placeholder, ticked")
            << gbk_bytes(review_data({good, no_review})) << true << true << QStringList()
            << kCollectionBefore + u"好评\r\n\r\n"_s << kEditingBefore + u"好评"_s << QStringList() << none;
        // b29 has 14 two-byte GBK characters plus "!", giving 29 bytes; b30 has 15 characters,
        // giving 30 bytes; both are collected, but only b29 is copied after "开头".
        QTest::newRow("29 bytes copied, 30 bytes not")
            << gbk_bytes(review_data({b30, b29})) << true << true << QStringList()
            << kCollectionBefore + text(b30) + u"\r\n\r\n"_s + text(b29) + u"\r\n\r\n"_s
            << kEditingBefore + text(b29) << QStringList() << none;
        // A review with "status" and "date" separated by other text is left out, while the literal
        // "statusdate" is kept.
        QTest::newRow("status and date with text between is skipped")
            << gbk_bytes(review_data({"status\\\":1,\\\"date", "statusdate"})) << false << true
            << QStringList() << kCollectionBefore + u"statusdate\r\n\r\n"_s << kEditingBefore << QStringList()
            << none;
        // There are three photo boxes and three files, so only the first three of five addresses
        // are read, in order.
        QTest::newRow("five photo addresses, three read")
            << gbk_bytes(review_data({good}, {photo(1), photo(2), photo(3), photo(4), photo(5)})) << false
            << true << all_photos << kCollectionBefore + u"好评\r\n\r\n"_s << kEditingBefore
            << QStringList{read_address(1), read_address(2), read_address(3)}
            << QStringList{u"picture"_s, u"picture"_s, u"picture"_s};
        // The black photos 2 and 3 written by tick must be deleted and their boxes cleared, even
        // though only photo 1 is read.
        QTest::newRow("one photo, the earlier second and third are gone")
            << gbk_bytes(review_data({good}, {photo(1)})) << false << true << all_photos
            << kCollectionBefore + u"好评\r\n\r\n"_s << kEditingBefore << QStringList{read_address(1)}
            << QStringList{u"picture"_s, u"none"_s, u"none"_s};
        // Address 1 is not served, so its read returns no bytes; the file is still created, but
        // empty, and its box shows nothing.
        QTest::newRow("failed read leaves an empty file")
            << gbk_bytes(review_data({good}, {photo(1), photo(2)})) << false << true
            << QStringList{read_address(2)} << kCollectionBefore + u"好评\r\n\r\n"_s << kEditingBefore
            << QStringList{read_address(1), read_address(2)}
            << QStringList{u"empty"_s, u"picture"_s, u"none"_s};
        // The files cannot be written: the boxes show the photos as they were read.
        QTest::newRow("missing photo folder writes no photo but shows it")
            << gbk_bytes(review_data({good}, {photo(1), photo(2)})) << false << false << all_photos
            << kCollectionBefore + u"好评\r\n\r\n"_s << kEditingBefore
            << QStringList{read_address(1), read_address(2)}
            << QStringList{u"unsaved"_s, u"unsaved"_s, u"none"_s};
        // Review data follows the blocking text, yet the collection box becomes only the fallback
        // text; nothing is read, "bjpl" stays unchanged although copying is ticked, and the old
        // photos are gone.
        QTest::newRow("blocking response gives the fallback text only")
            << gbk_bytes("{\"rgv587_flag\":\"sm\",\"url\":\"https://login.taobao.com/member/login.jhtml\"}" +
                         review_data({good}, {photo(1)}))
            << true << true << all_photos << text(qv::reviews::fallback_review_text()) << kEditingBefore
            << QStringList() << none;
        // Rows from here to the end expect no reads, unchanged boxes and no photo files.
        QTest::newRow("missing working file") << QByteArray() << true << true << all_photos
                                              << kCollectionBefore << kEditingBefore << QStringList() << none;
        QTest::newRow("empty working file") << QByteArray("") << true << true << all_photos
                                            << kCollectionBefore << kEditingBefore << QStringList() << none;
        QTest::newRow("markers without ends")
            << QByteArray("({\"qnaDisabled\":true,\"comments\":[{\"content\":\"half a review \\u597") << true
            << true << all_photos << kCollectionBefore << kEditingBefore << QStringList() << none;
        // A nine-byte array is needed for the zero byte to be part of it; the row expects nothing
        // collected, though "好评" comes before the zero.
        QTest::newRow("working file with a zero byte ends there")
            << gbk_bytes(review_data({good})).replace("\"rateId\"", QByteArray("\0\"rateId\"", 9)) << true
            << true << all_photos << kCollectionBefore << kEditingBefore << QStringList() << none;
    }

    void tick()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, copyShort);
        QFETCH(bool, photoFolder);
        QFETCH(QStringList, served);
        QFETCH(QString, collection);
        QFETCH(QString, editing);
        QFETCH(QStringList, reads);
        QFETCH(QStringList, files);

        // Hues 0, 60 and 120 for the first three entries, so each served picture has different
        // bytes.
        for (int i = 0; i < served.size(); ++i) {
            served_.insert(served[i], qv::test::picture_bytes(QColor::fromHsv(60 * i, 200, 200)));
        }
        if (!page.isNull()) {
            handOver(GbkText(page.constData(), static_cast<std::size_t>(page.size())));
        }
        qv::ui::child<QCheckBox>(main_.get(), "sjscpl")->setChecked(copyShort);
        // The black pictures stand for an earlier collection; rows expecting "none" prove the tick
        // removed them from both the files and the boxes.
        if (photoFolder) {
            // The pictures of an earlier collection, which the tick must clear.
            qv::ensure_folder(qv::utf8_to_gbk("C:\\Quorvix\\原图\\"));
            for (int n = 1; n <= 3; ++n) {
                qv::write_file(qv::reviews::photo_path(n),
                               qv::test::to_bytes(qv::test::picture_bytes(Qt::black)));
                photoBox(n)->setPicture(qv::test::picture_bytes(Qt::black));
            }
        }
        auto* timer = qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3");
        // A non-zero period, so the final check can show that the tick stopped its own timer.
        timer->setPeriod(1000);

        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        emit timer->tick();
        // The photos are read on a worker; the tick ends when they are in.
        if (finished.isEmpty()) {
            QVERIFY(finished.wait(60000));
        }
        // Exactly one extraction per tick, even when the photo worker finishes later.
        QCOMPARE(finished.count(), 1);

        // Both sides go through same_line_ends, so only the text is compared, not the line-end
        // style.
        QCOMPARE(same_line_ends(qv::ui::editText(box("cjpl"))), same_line_ends(collection));
        QCOMPARE(same_line_ends(qv::ui::editText(box("bjpl"))), same_line_ends(editing));
        QCOMPARE(reads_, reads);
        for (int n = 1; n <= 3; ++n) {
            const QString& expected = files[n - 1];
            const bool exists = qv::file_exists(qv::reviews::photo_path(n));
            const qv::Bytes bytes = qv::read_file(qv::reviews::photo_path(n));
            if (expected == u"none"_s) {
                QVERIFY2(!exists, qPrintable(u"photo %1 should not exist"_s.arg(n)));
                QVERIFY(!photoBox(n)->hasImage());
            } else if (expected == u"unsaved"_s) {
                QVERIFY2(!exists, qPrintable(u"photo %1 should not exist"_s.arg(n)));
                // The box must show the bytes of the nth read, although the file was never
                // written.
                QCOMPARE(qv::test::to_bytes(photoBox(n)->picture()),
                         qv::test::to_bytes(served_.value(reads_.value(n - 1))));
            } else if (expected == u"empty"_s) {
                QVERIFY(exists);
                QVERIFY(bytes.empty());
                QVERIFY(!photoBox(n)->hasImage());
            } else {
                // Exactly the bytes that arrived, and the box shows them.
                QCOMPARE(bytes, qv::test::to_bytes(served_.value(reads_.value(n - 1))));
                QVERIFY(photoBox(n)->hasImage());
            }
        }
        // A photo that could not be read is named where the run ends.
        QStringList unread;
        // For the failed-read row, reads are {1, 2} and only 2 is served, giving
        // "一键采集完成！（评论图片1未能读取）".
        for (int i = 0; i < reads.size(); ++i) {
            if (!served.contains(reads[i])) {
                unread << u"评论图片%1"_s.arg(i + 1);
            }
        }
        QString done = unread.isEmpty() ? u"一键采集完成！"_s
                                        : u"一键采集完成！（%1未能读取）"_s.arg(unread.join(u'、'));
        // So is a photo that could not be written.
        QStringList unwritten;
        // This loop runs only without the photo folder, and then every read counts as unwritten;
        // two reads append "（未能写入评论图片1（文件夹不存在）、评论图片2（文件夹不存在））".
        for (int i = 0; i < reads.size() && !photoFolder; ++i) {
            unwritten << u"评论图片%1（文件夹不存在）"_s.arg(i + 1);
        }
        if (!unwritten.isEmpty()) {
            done += u"（未能写入%1）"_s.arg(unwritten.join(u'、'));
        }
        auto* bar = qv::ui::child<qv::ui::StatusBar>(main_.get(), "状态条1");
        // The status bar ends with one pane, 500 wide, holding only the final message.
        QCOMPARE(bar->paneTexts(), QStringList{done});
        QCOMPARE(bar->paneWidths(), QList<int>{500});
        QCOMPARE(timer->period(), 0);
    }

    void twoCollectionsAppendTwice()
    {
        // The box is cleared after the hand-over, so the expected text is exactly two copies;
        // running twice on the same data appends twice.
        handOver(review_data({gbk("不错")}));
        qv::ui::setEditText(box("cjpl"), QString());
        controller_->runExtraction();
        controller_->runExtraction();
        QCOMPARE(same_line_ends(qv::ui::editText(box("cjpl"))),
                 same_line_ends(u"不错\r\n\r\n不错\r\n\r\n"_s));
    }

    void lastExtractionKeepsEveryAddressAndTheShortReviews()
    {
        // 20 two-byte GBK characters, i.e. 40 bytes, too long for short_reviews.
        const GbkText long_review = gbk("这件衣服的面料很舒服，颜色也正，尺码标准");
        handOver(review_data({gbk("好评"), long_review, gbk("还行")},
                             {photo(1), photo(2), photo(3), photo(4), photo(5)}));
        qv::ui::child<QCheckBox>(main_.get(), "sjscpl")->setChecked(false);
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        controller_->runExtraction();
        QVERIFY(finished.wait(60000));
        const auto& last = controller_->lastExtraction();
        // All five addresses are kept, even though only three are read into files.
        QCOMPARE(last.photo_addresses.size(), std::size_t{5});
        QCOMPARE(last.photo_addresses[4], photo(5));
        QCOMPARE(last.reviews, (std::vector<GbkText>{gbk("好评"), long_review, gbk("还行")}));
        QCOMPARE(last.short_reviews, (std::vector<GbkText>{gbk("好评"), gbk("还行")}));

        // An extraction that meets the blocking response leaves nothing to offer.
        handOver("{\"rgv587_flag\":\"sm\"}");
        controller_->runExtraction();
        QVERIFY(controller_->lastExtraction().photo_addresses.empty());
        QVERIFY(controller_->lastExtraction().short_reviews.empty());
    }

    // A tick of 时钟3 that comes while the photos are on their way does not start a
    // second extraction.
    void tickWhilePhotosAreReadIsDropped()
    {
        // Every address is served, so the single run reads without failures.
        for (int n = 1; n <= 5; ++n) {
            served_.insert(read_address(n), qv::test::picture_bytes(Qt::red));
        }
        qv::ensure_folder(qv::utf8_to_gbk("C:\\Quorvix\\原图\\"));
        // Four photo addresses, yet reads_ must end at three: one run, limited to three photos.
        handOver(review_data({gbk("一"), gbk("二")}, {photo(1), photo(2), photo(3), photo(4)}));
        qv::ui::setEditText(box("cjpl"), QString());
        auto* timer = qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3");
        timer->setPeriod(1000);
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        emit timer->tick();
        // The second tick arrives while the first run's photos are still being read.
        emit timer->tick();
        QVERIFY(finished.wait(60000));
        // A short extra wait lets a late second run show up in the count, the reads or the box.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(reads_.size(), 3);
        QCOMPARE(same_line_ends(qv::ui::editText(box("cjpl"))), same_line_ends(u"一\r\n\r\n二\r\n\r\n"_s));
    }

    // Two products in a row, the second one's working file impossible to write (a folder
    // stands at its path): its extraction still holds its own reviews and photos, never
    // the first product's, and the status names the file that was not written.
    void unwritableWorkingFileKeepsEachProductsOwnReviews()
    {
        qv::ensure_folder(qv::utf8_to_gbk("C:\\Quorvix\\原图\\"));
        served_.insert(read_address(1), qv::test::picture_bytes(Qt::red));
        served_.insert(read_address(2), qv::test::picture_bytes(Qt::blue));
        qv::ui::setEditText(box("cjpl"), QString());
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        auto* bar = qv::ui::child<qv::ui::StatusBar>(main_.get(), "状态条1");

        // The first product writes its working file, which delete_file then proves by returning
        // true.
        controller_->collectReviews("111");
        fake_->setSource(u"<pre>"_s + qv::to_qstring(review_data({gbk("第一件的评论")}, {photo(1)})) +
                         u"</pre>"_s);
        fake_->finishLoad();
        QVERIFY(finished.wait(60000));
        QCOMPARE(bar->paneTexts(), QStringList{u"一键采集完成！"_s});

        QVERIFY(qv::delete_file("C:\\p.txt"));
        // A folder now stands at the working file's path, so the second product's file cannot be
        // written.
        qv::ensure_folder("C:\\p.txt\\");
        controller_->collectReviews("222");
        fake_->setSource(u"<pre>"_s + qv::to_qstring(review_data({gbk("第二件的评论")}, {photo(2)})) +
                         u"</pre>"_s);
        fake_->finishLoad();
        QVERIFY(finished.wait(60000));

        QCOMPARE(controller_->lastExtraction().reviews, std::vector<GbkText>{gbk("第二件的评论")});
        QCOMPARE(controller_->lastExtraction().photo_addresses, std::vector<GbkText>{photo(2)});
        QCOMPARE(reads_, (QStringList{read_address(1), read_address(2)}));
        // Photo file 1 holds the second product's only photo, blue, replacing the first product's
        // red one.
        QCOMPARE(qv::read_file(qv::reviews::photo_path(1)),
                 qv::test::to_bytes(qv::test::picture_bytes(Qt::blue)));
        QCOMPARE(same_line_ends(qv::ui::editText(box("cjpl"))),
                 same_line_ends(u"第一件的评论\r\n\r\n第二件的评论\r\n\r\n"_s));
        QCOMPARE(bar->paneTexts(),
                 QStringList{u"一键采集完成！（未能写入C:\\p.txt（同名的文件夹已存在））"_s});
    }

    // The review data names a photo on a server that is not the site's: neither the
    // extraction nor the export reads it, and the export's report counts it as left out.
    void exportReadsNothingFromOtherServers()
    {
        // A listening local server on a free port; any connection made to it would mean a photo
        // was read from outside the site.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost));
        const QString page =
            u"<pre>({\"comments\":[{\"content\":\"好\",\"photos\":[{\"url\":\"//127.0.0.1:%1/rate/1_400x400.jpg\"}]}]})</pre>"_s
                .arg(other.serverPort());
        QVERIFY(qv::test::hand_over_page(*controller_, page));
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        controller_->runExtraction();
        if (finished.isEmpty()) {
            QVERIFY(finished.wait(60000));
        }
        // The extraction's photo reads leave it out as well.
        QVERIFY2(reads_.isEmpty(), qPrintable(reads_.join(u' ')));
        QTest::qWait(200);
        // Connections made so far are aborted, so the check after the export sees only that
        // export's connections.
        while (QTcpSocket* socket = other.nextPendingConnection()) {
            socket->abort();
        }

        auto& exporter = qv::reviews::install_review_exporter(*main_, *controller_);
        QSignalSpy exported(&exporter, &qv::reviews::ReviewExporter::finished);
        exporter.exportTo(data_->path() / "out", qv::ui::Reporting::Quiet);
        if (exported.isEmpty()) {
            QVERIFY(exported.wait(10000));
        }
        QVERIFY(exporter.report().table_written);
        // The one photo counts as off-site; none is read and none is counted as failed.
        QCOMPARE(exporter.report().off_site, std::size_t{1});
        QVERIFY(exporter.report().failed.empty());
        QCOMPARE(exporter.report().photos, std::size_t{0});
        QTest::qWait(200);
        QVERIFY(!other.hasPendingConnections());
    }

    // A review with an emoji and a character outside GBK reaches 评论.csv exactly as the
    // page had it; a photo that could not be read is not named in the table.
    void exportKeepsEveryCharacterAndNamesOnlyPhotosThere()
    {
        // Nothing listens there: the export's read of the photo fails at once.
        const QString page =
            u"<pre>({\"qnaDisabled\":true,\"comments\":[{\"content\":\"好看😀𠮷\","
            u"\"rateId\":1,\"photos\":[{\"url\":\"//127.0.0.1:1/rate/1_400x400.jpg\"}]}]})</pre>"_s;
        QVERIFY(qv::test::hand_over_page(*controller_, page));
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        controller_->runExtraction();
        if (finished.isEmpty()) {
            QVERIFY(finished.wait(60000));
        }
        QVERIFY(same_line_ends(qv::ui::editText(box("cjpl"))).endsWith(u"好看??\n\n"_s));

        auto& exporter = qv::reviews::install_review_exporter(*main_, *controller_);
        QSignalSpy exported(&exporter, &qv::reviews::ReviewExporter::finished);
        const std::filesystem::path folder = data_->path() / "out";
        exporter.exportTo(folder, qv::ui::Reporting::Quiet);
        if (exported.isEmpty()) {
            QVERIFY(exported.wait(10000));
        }
        QVERIFY(exporter.report().table_written);
        // The photo on port 1 fails to read and is listed once in failed.
        QCOMPARE(exporter.report().failed.size(), std::size_t{1});
        std::ifstream in(folder / u8"评论.csv", std::ios::binary);
        const qv::CsvTable table =
            qv::read_csv(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        // A header row plus one review row.
        QCOMPARE(table.rows.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(table.rows[1][1]), u"好看😀𠮷"_s);
        QCOMPARE(table.rows[1][3], std::string("1"));
        // The unread photo leaves this cell empty and creates no picture file.
        QCOMPARE(table.rows[1][4], std::string());
        QVERIFY(!std::filesystem::exists(folder / u8"图片" / "1-1.jpg"));
    }

    // From the page event to the tick through the real timer: one second after the review
    // data the extraction has run once and stopped the timer.
    void reviewDataStartsOneExtraction()
    {
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        // A page event from the fake browser, with no direct call: the controller starts the
        // timer, and its tick runs the extraction.
        fake_->setSource(
            u"<pre>({\"qnaDisabled\":true,\"comments\":[{\"content\":\"很好\",\"rateId\":1}]})</pre>"_s);
        fake_->finishLoad();
        QVERIFY(finished.wait(60000));
        QCOMPARE(same_line_ends(qv::ui::editText(box("cjpl"))),
                 same_line_ends(kCollectionBefore + u"很好\r\n\r\n"_s));
        // The run stopped its timer.
        QCOMPARE(qv::ui::child<qv::ui::PeriodTimer>(window_.get(), "时钟3")->period(), 0);
        // Longer than the 1000 ms period, so a timer left running would have produced a second
        // extraction.
        QTest::qWait(1300);
        QCOMPARE(finished.count(), 1);
    }

private:
    // A page as the browser control hands it over (its GBK text shown as Unicode).
    void handOver(const GbkText& page)
    {
        // A failed QVERIFY here returns only from this helper; the calling test goes on from its
        // next line.
        QVERIFY(qv::test::hand_over_page(*controller_, qv::to_qstring(page)));
    }
    QWidget* box(const char* name) const { return qv::ui::child<QWidget>(main_.get(), name); }
    qv::ui::PictureBox* photoBox(int n) const
    {
        // Boxes are looked up by name, "tp1" to "tp3" for n = 1 to 3.
        return qv::ui::child<qv::ui::PictureBox>(main_.get(), ("tp" + std::to_string(n)).c_str());
    }

    // Declared in this order; cleanup releases them explicitly in the reverse order.
    std::unique_ptr<qv::test::TempDataDir> data_;
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> window_;
    qv::test::FakeBrowser* fake_ = nullptr;
    qv::reviews::ReviewsController* controller_ = nullptr;
    // Every address given to the picture reader, in call order.
    QStringList reads_;
    // Address-to-bytes answers for the picture reader; addresses not found here read as empty.
    QMap<QString, QByteArray> served_;
};

} // namespace

int run_extraction_tick_tests(int argc, char** argv)
{
    ExtractionTickTest test;
    // qExec runs init and cleanup around each test function and around each data row of tick.
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_extraction_tick.moc"
