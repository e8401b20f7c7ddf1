// The options of the 评论 menu on the real windows with the fake browser: the pages of the
// sample site's review list (review=pages) are handed to the browser one by one, so every
// step is in the test's hands. The photo reads of 换一批图 are answered by the test; the
// export reads its photos from the sample site.

#include "qtest_suites.h"
#include "web_trust.h"

#include "common/context.h"
#include "common/csv.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "review_fixtures.h"
#include "reviews/browser_logic.h"
#include "reviews/extraction.h"
#include "reviews/review_buttons.h"
#include "reviews/review_exporter.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace Qt::Literals::StringLiterals;
using qv::GbkText;
using qv::reviews::ReviewOptions;
using qv::test::same_line_ends;

// Milliseconds that collect waits, after each finished load, for either the next navigation or the
// end of extraction; the export test waits twice this long.
constexpr int kPagesStepTimeout = 5000;
// initTestCase fetches kSitePages + 1 pages, one past the empty page 4, and collect fails if the
// controller asks for a page beyond those.
constexpr int kSitePages = 4; // pages 1-3 with reviews, page 4 empty
// The item number in every review list address, and the value the export must write in its 商品ID
// column.
const std::string kPagesItem = "612345678902";

// The sample site's review=pages data (tests/support/shop_site.py, REVIEW_PAGES), page by page.
const QStringList kPage1{u"衣服收到了，版型很正，朋友都说好看"_s, u"物流很快，客服态度好"_s,
                         u"颜色比图片稍微深一点，整体满意"_s, u"一般般吧，对得起这个价格"_s};
// The second review holds a comma, a quoted word and a line break, so the export test's comparison
// of row[1] only passes if the CSV keeps them through its quoting.
const QStringList kPage2{u"尺码偏小，建议拍大一码"_s, u"面料不错, 就是有点\"薄\"\n夏天穿正好"_s,
                         u"还没穿，看着挺好"_s};
// Its first text repeats kPage1[1], which gives the 去除重复评论 rows of the filters test their
// duplicate.
const QStringList kPage3{u"物流很快，客服态度好"_s, u"第三次回购了，一如既往的好"_s,
                         u"包装有点破损，衣服没事"_s};

// A non-empty QUORVIX_TEST_SUPPORT overrides the folder compiled into the test; an empty value
// counts as unset.
QString pages_support_dir()
{
    const QString dir = qEnvironmentVariable("QUORVIX_TEST_SUPPORT");
    return dir.isEmpty() ? QStringLiteral(QUORVIX_TEST_SUPPORT_DIR) : dir;
}

// The status expected when the controller asks for page `page` after `count` reviews. For example,
// page 3 after 4 + 3 reviews reads 第3页 … 已采集7条.
QString reading_status(int page, int count)
{
    return u"一键采集中，正在读取第%1页评论（已采集%2条），请稍等！"_s.arg(page).arg(count);
}

// Builds the options of one collection; each filter is off unless its argument turns it on.
ReviewOptions options(bool multi, int pages, bool followUps = false, bool photosOnly = false,
                      bool noRepeats = false)
{
    ReviewOptions o;
    o.multi_page = multi;
    o.max_pages = pages;
    o.filter.follow_ups = followUps;
    o.filter.photos_only = photosOnly;
    o.filter.no_repeats = noRepeats;
    return o;
}

// Converts the path through UTF-16 so Chinese file names open. A file that cannot be opened gives
// an empty array, so a missing export fails the comparison instead of throwing.
QByteArray read_whole(const std::filesystem::path& path)
{
    QFile file(QString::fromStdU16String(path.u16string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Goes through UTF-16 so that names such as 评论.csv reach the filesystem unchanged.
std::filesystem::path u8path(const QString& name)
{
    return std::filesystem::path(name.toStdU16String());
}

// The sample site runs once for the whole suite, while the windows, the fake browser and the data
// folder are built fresh for each test in init and torn down in cleanup.
class ReviewPagesTest final : public QObject
{
    Q_OBJECT

private slots:
    // Starts the sample site with the trust set-up's certificate and key and reads the photo port
    // from its output. It then switches the site to review=pages and keeps every page of the list,
    // so that collect can answer each navigation without the network.
    void initTestCase()
    {
        qv::test::WebTrust* trust = qv::test::web_trust();
        QVERIFY2(trust && trust->ok(), trust ? trust->error().c_str() : "no trust set-up");
        const QString certs = QString::fromStdString(trust->certificates().string());
        site_.setProgram(u"python3"_s);
        site_.setArguments({pages_support_dir() + u"/shop_site.py"_s, u"--cert"_s, certs + u"/server.pem"_s,
                            u"--key"_s, certs + u"/server.key"_s});
        site_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        site_.start();
        QVERIFY2(site_.waitForStarted(60000), "python3 did not start");
        // peek leaves the output unread; the wait ends once two full lines are in, or once the
        // process has stopped, which the next check turns into a failure.
        QTRY_VERIFY_WITH_TIMEOUT(site_.peek(64).count('\n') >= 2 || site_.state() != QProcess::Running,
                                 60000);
        QVERIFY(site_.state() == QProcess::Running);
        // The first line is skipped; the second is the port that both the photo reads and get use.
        site_.readLine();
        photoPort_ = QString::fromLatin1(site_.readLine()).trimmed().toInt();
        QVERIFY(photoPort_ > 0);

        // The pages as the browser shows a plain-text answer.
        QVERIFY(qv::text_from_bytes(get("/__mode?review=pages&slider=passed")).find("review=pages") !=
                std::string::npos);
        // Pages 1 to 5 are fetched, one past the empty page 4. Each one, the empty page included,
        // must carry a comments array.
        for (int page = 1; page <= kSitePages + 1; ++page) {
            const GbkText data = qv::text_from_bytes(get("/feedRateList.htm?auctionNumId=" + kPagesItem +
                                                         "&currentPageNum=" + std::to_string(page)));
            QVERIFY2(data.find("\"comments\":[") != std::string::npos, "review data from the sample site");
            pages_.append(u"<head></head><body><pre>"_s + qv::to_qstring(data) + u"</pre></body>"_s);
        }
    }

    void cleanupTestCase()
    {
        // Closing stdin comes first. If the site has not exited after 5 s it is killed, and the
        // test waits a further 2 s for it.
        site_.closeWriteChannel();
        if (!site_.waitForFinished(5000)) {
            site_.kill();
            site_.waitForFinished(2000);
        }
    }

    void init()
    {
        // Each test gets its own data folder and the photo folder from extraction's photo_path.
        // The picture host is pointed at the sample site, which is where the export reads its
        // photos from.
        data_ = std::make_unique<qv::test::TempDataDir>();
        qv::ensure_folder("C:\\");
        qv::ensure_folder(qv::utf8_to_gbk("C:\\Quorvix\\原图\\"));
        qv::SiteHosts hosts;
        hosts.pictures = "127.0.0.1:" + std::to_string(photoPort_); // the sample site's photos
        context_.emplace(qv::changed_context(&qv::CoreContext::site_hosts, hosts));
        main_ = std::make_unique<qv::ui::MainWindow>();
        auto fake = std::make_unique<qv::test::FakeBrowser>();
        // The raw pointer is taken before ownership moves into the window, so fake_ is only valid
        // while window_ lives.
        fake_ = fake.get();
        window_ = std::make_unique<qv::ui::BrowserWindow>(std::move(fake));
        // The controller needs both windows, so it is installed after they exist and before the
        // review buttons that use it.
        controller_ = &qv::reviews::install_reviews(*main_, *window_);
        qv::reviews::install_review_buttons(*main_, *controller_);
        reads_.clear();
        // Every photo read from the controller lands here: the address is recorded in reads_ and
        // the answer is a 20×16 dark green PNG, not the site's photo.
        controller_->setPictureReader([this](std::string_view address) {
            reads_.append(qv::to_qstring(address));
            return qv::test::to_bytes(qv::test::picture_bytes(Qt::darkGreen));
        });
        // Each test starts with sjscpl unticked, whatever its default is.
        qv::ui::child<QCheckBox>(main_.get(), "sjscpl")->setChecked(false);
    }

    void cleanup()
    {
        // Torn down in the reverse order of init, so the windows are gone before the context and
        // the data folder they were built on.
        window_.reset();
        main_.reset();
        context_.reset();
        data_.reset();
    }

    // Page after page in order, until the empty page or the page count; the status shows
    // the page being read and the count so far, and the end comes after the last page.
    void pagesInOrder_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<int>("pagesAsked");
        QTest::addColumn<QStringList>("reviews");

        // With multi off, the page count of 5 is ignored and only page 1 is asked for.
        QTest::newRow("every option off: the first page only") << false << 5 << 1 << kPage1;
        // Page 4 has no reviews, so it ends the run, and page 5 is never asked for even though the
        // count allows it.
        QTest::newRow("several pages: up to the empty page 4") << true << 5 << 4 << kPage1 + kPage2 + kPage3;
        // The count ends the run after page 2, with 4 + 3 = 7 reviews.
        QTest::newRow("page count 2 stops early") << true << 2 << 2 << kPage1 + kPage2;
        QTest::newRow("page count 1 is a single page") << true << 1 << 1 << kPage1;
    }

    void pagesInOrder()
    {
        QFETCH(bool, multi);
        QFETCH(int, maxPages);
        QFETCH(int, pagesAsked);
        QFETCH(QStringList, reviews);

        QStringList statuses;
        QVERIFY(collect(options(multi, maxPages), &statuses));
        QStringList expected;
        for (int page = 1; page <= pagesAsked; ++page) {
            // The expected addresses are built with default SiteHosts, not the hosts that init
            // changed for the pictures.
            expected << qv::to_qstring(review_list_address(qv::SiteHosts{}, kPagesItem, page));
        }
        QCOMPARE(fake_->navigations(), expected);
        // Seen when each next page was asked for: never the end before the last page.
        QStringList reading;
        // The reviews collected before page n is asked for are counts[n - 1]: 0, then 4 after page
        // 1, 7 after page 2 and 10 after page 3.
        const QList<int> counts{0, 4, 7, 10};
        for (int page = 2; page <= pagesAsked; ++page) {
            reading << reading_status(page, counts[page - 1]);
        }
        QCOMPARE(statuses, reading);
        // After the last page, the status bar holds just the one pane with the finished message.
        QCOMPARE(mainStatus(), QStringList{u"一键采集完成！"_s});
        QCOMPARE(collectedTexts(), reviews);
    }

    // 包含追评, 只采集有图评论 and 去除重复评论 over the three pages.
    void filters_data()
    {
        QTest::addColumn<bool>("followUps");
        QTest::addColumn<bool>("photosOnly");
        QTest::addColumn<bool>("noRepeats");
        QTest::addColumn<QStringList>("reviews");
        QTest::addColumn<QStringList>("inCollection");
        QTest::addColumn<QStringList>("notInCollection");

        // The collection box gives lines back after same_line_ends, so each follow-up entry ends
        // in "\n\n", not "\r\n\r\n".
        const QString followUp1 =
            u"衣服收到了，版型很正，朋友都说好看\n追评：穿了一周，洗过两次也没有起球\n\n"_s;
        const QString followUp3 = u"第三次回购了，一如既往的好\n追评：家里人也很喜欢\n\n"_s;
        // The record texts stay the plain reviews; the follow-ups show up only in cjpl, after
        // their reviews.
        QTest::newRow("follow-ups") << true << false << false << kPage1 + kPage2 + kPage3
                                    << QStringList{followUp1, followUp3} << QStringList();
        QTest::newRow("no follow-ups without the option")
            << false << false << false << kPage1 + kPage2 + kPage3 << QStringList()
            << QStringList{u"追评："_s, u"穿了一周"_s};
        // These are the five reviews that have photos, matching the non-zero entries of
        // photoCounts in the export test.
        QTest::newRow("photo reviews only")
            << false << true << false << QStringList{kPage1[0], kPage1[2], kPage2[0], kPage2[1], kPage3[1]}
            << QStringList() << QStringList{kPage1[1], kPage2[2], kPage3[2]};
        // kPage3[0] is dropped because it repeats kPage1[1], and the first copy is the one kept.
        QTest::newRow("no repeats keeps the first of a repeated text")
            << false << false << true << kPage1 + kPage2 + QStringList{kPage3[1], kPage3[2]}
            << QStringList{u"物流很快，客服态度好\n\n"_s} << QStringList();
    }

    void filters()
    {
        QFETCH(bool, followUps);
        QFETCH(bool, photosOnly);
        QFETCH(bool, noRepeats);
        QFETCH(QStringList, reviews);
        QFETCH(QStringList, inCollection);
        QFETCH(QStringList, notInCollection);

        QVERIFY(collect(options(true, 5, followUps, photosOnly, noRepeats)));
        QCOMPARE(collectedTexts(), reviews);
        const QString collection = same_line_ends(qv::ui::editText(box("cjpl")));
        for (const QString& part : inCollection) {
            QVERIFY2(collection.contains(part), qPrintable(part));
        }
        for (const QString& part : notInCollection) {
            QVERIFY2(!collection.contains(part), qPrintable(part));
        }
        // The repeated text is taken once at most, and only when the option asks for it.
        QCOMPARE(collection.count(u"物流很快，客服态度好"_s), noRepeats ? 1 : photosOnly ? 0 : 2);
    }

    // 换一批图 pages through the photos of every page read, three at a time.
    void nextPhotosReachesTheLastPage()
    {
        // The first photo read after the collection is the sample site's /rate/101.
        QVERIFY(collect(options(true, 5)));
        QCOMPARE(reads_.first(), photoAddress(101));
        const QString page3 = photoAddress(301);
        auto* button = qv::ui::child<QPushButton>(main_.get(), "hypt");
        button->setEnabled(true); // the product collection enables it; this test starts at the reviews
        // At most three clicks, ending as soon as a photo of page 3 (/rate/301) has been read.
        for (int click = 0; click < 3 && !reads_.contains(page3); ++click) {
            // Each batch is read on the transfer worker and shown when all are in.
            QSignalSpy shown(controller_, &qv::reviews::ReviewsController::photosShown);
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(shown.wait(10000));
        }
        QVERIFY2(reads_.contains(page3), qPrintable(reads_.join(u' ')));
        // The last batch shown has put an image into tp1.
        QVERIFY(photo(1)->hasImage());
    }

    // 导出评论…: a CSV read back as a spreadsheet would, with every review and its photo
    // files, and a second export into the same folder asks first.
    void exportWritesEveryReviewAndItsPhotos()
    {
        // The collection includes follow-ups, so the CSV's 追评 column is filled for reviews 1 and
        // 9.
        QVERIFY(collect(options(true, 5, true)));
        const std::filesystem::path folder = data_->path() / "export";
        std::filesystem::create_directories(folder);
        int overwriteAsked = 0;
        qv::reviews::ReviewExporter& exporter = qv::reviews::install_review_exporter(*main_, *controller_);
        // The first asker always picks the export folder. The second counts the overwrite
        // questions and always answers no.
        exporter.setAskers([&]() { return std::filesystem::path(folder); },
                           [&](const std::filesystem::path&) {
                               ++overwriteAsked;
                               return false;
                           });
        auto notices = qv::ui::NoticeHook::install();
        QSignalSpy finished(&exporter, &qv::reviews::ReviewExporter::finished);
        exporter.exportReviews();
        // finished may already have been emitted inside exportReviews; otherwise the test waits up
        // to 10 s.
        QVERIFY(finished.count() == 1 || finished.wait(kPagesStepTimeout * 2));
        // The folder starts empty, so the first export must not ask about overwriting.
        QCOMPARE(overwriteAsked, 0);
        QCOMPARE(notices.notices().size(), 1);
        // 10 reviews, and 8 photos, the sum of photoCounts: 2 + 1 + 1 + 2 + 2.
        QVERIFY2(notices.notices()[0].message.startsWith(u"已导出 10 条评论、8 张图片"_s),
                 qPrintable(notices.notices()[0].message));

        const QByteArray csv = read_whole(folder / u8path(u"评论.csv"_s));
        // The file starts with the UTF-8 byte order mark, which the parse below skips as 3 bytes.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        const qv::CsvTable table = qv::read_csv(std::string_view(csv.constData() + 3, csv.size() - 3));
        QVERIFY(table.well_formed);
        // One header row plus one row for each of the 10 reviews.
        QCOMPARE(table.rows.size(), std::size_t{11});
        QCOMPARE(table.rows[0],
                 (qv::CsvRow{"序号", "评论", "追评", "图片数", "图片文件", "商品ID", "采集时间"}));
        const QStringList reviews = kPage1 + kPage2 + kPage3;
        const QList<int> photoCounts{2, 0, 1, 0, 1, 2, 0, 0, 2, 0};
        for (int i = 0; i < reviews.size(); ++i) {
            // Row i + 1 holds review i, because row 0 is the header.
            const qv::CsvRow& row = table.rows[static_cast<std::size_t>(i) + 1];
            QCOMPARE(row.size(), std::size_t{7});
            QCOMPARE(QString::fromStdString(row[0]), QString::number(i + 1));
            QCOMPARE(QString::fromStdString(row[1]), reviews[i]);
            QCOMPARE(QString::fromStdString(row[3]), QString::number(photoCounts[i]));
            QCOMPARE(QString::fromStdString(row[5]), QString::fromStdString(kPagesItem));
            // One cell lists a review's photo files, one per line. SkipEmptyParts makes an empty
            // cell count as zero files.
            const QStringList files = QString::fromStdString(row[4]).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(files.size(), photoCounts[i]);
            for (const QString& name : files) {
                const QImage image = QImage::fromData(read_whole(folder / u8path(name)));
                // 400×400 is the size of the site's photos, not the 20×16 PNG of init's picture
                // reader, which shows the export read them from the site.
                QVERIFY2(image.size() == QSize(400, 400), qPrintable(name));
            }
        }
        // Row 1 is kPage1[0] and row 9 is kPage3[1], the two reviews that have follow-ups.
        QCOMPARE(QString::fromStdString(table.rows[1][2]), u"穿了一周，洗过两次也没有起球"_s);
        QCOMPARE(QString::fromStdString(table.rows[9][2]), u"家里人也很喜欢"_s);

        // Again into the same folder, after another collection: asked, and "no" keeps the files.
        QVERIFY(collect(options(true, 5, false, true)));
        exporter.exportReviews();
        // This time 评论.csv already exists, so the overwrite question comes, and the answer is no.
        QCOMPARE(overwriteAsked, 1);
        // Gives a wrongly continuing export time to touch the file before the byte comparison.
        QTest::qWait(200);
        QCOMPARE(read_whole(folder / u8path(u"评论.csv"_s)), csv);
        // Declining the overwrite adds no notice.
        QCOMPARE(notices.notices().size(), 1);
    }

    // Pictures for a person to look at, taken only when QUORVIX_SCREENSHOT_DIR names a
    // folder: the 评论 menu opened, and the main window while page 3 is read.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("QUORVIX_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            QSKIP("QUORVIX_SCREENSHOT_DIR is not set");
        }
        QVERIFY(QDir().mkpath(dir));
        main_->show();
        auto* tabs = qv::ui::child<qv::ui::TabContainer>(main_.get(), "高级选择夹1");
        tabs->setCurrentIndex(2);
        const qv::ui::MainControls& c = main_->controls();
        c.multiPageReviews->setChecked(true);
        c.includeFollowUps->setChecked(true);
        QMenu* menu = nullptr;
        QAction* title = nullptr;
        // Finds the menu bar title 评论 together with its menu; both are needed, for placing the
        // popup and for grabbing it.
        for (QAction* action : main_->menuBar()->actions()) {
            if (action->text() == u"评论"_s) {
                title = action;
                menu = action->menu();
            }
        }
        QVERIFY(menu);
        const QRect at = main_->menuBar()->actionGeometry(title);
        // The menu opens just below its title, as a click on the title would open it.
        menu->popup(main_->menuBar()->mapToGlobal(at.bottomLeft()));
        QTest::qWait(300);
        QVERIFY(menu->isVisible());
        // The popup is its own top-level window and is missing from the main window's grab, so its
        // own grab is painted over the shot at its place.
        QImage shot = main_->grab().toImage();
        {
            QPainter painter(&shot);
            painter.drawPixmap(main_->mapFromGlobal(menu->pos()), menu->grab());
        }
        QVERIFY(shot.save(QDir(dir).filePath(u"menu-reviews.png"_s), "PNG"));
        menu->hide();

        // Captures dir by reference, so onPage_ is cleared right after the collection, before dir
        // goes out of scope.
        onPage_ = [&](int page) {
            if (page == 3) {
                QTest::qWait(100);
                QVERIFY(main_->grab().save(QDir(dir).filePath(u"collection-in-progress.png"_s), "PNG"));
            }
        };
        QVERIFY(collect(options(true, 5, true)));
        onPage_ = nullptr;
        QVERIFY(QFileInfo::exists(QDir(dir).filePath(u"collection-in-progress.png"_s)));
    }

private:
    // Reads a path of the sample site over plain HTTP on the photo port, with the same reader the
    // photo downloads use.
    qv::Bytes get(const std::string& path) const
    {
        return qv::read_picture("http://127.0.0.1:" + std::to_string(photoPort_) + path);
    }

    QString photoAddress(int k) const { return u"http://127.0.0.1:%1/rate/%2"_s.arg(photoPort_).arg(k); }

    // One collection, the browser answering each page of the list as the site does;
    // `statuses` gets the main status at each further page asked for.
    bool collect(const ReviewOptions& o, QStringList* statuses = nullptr)
    {
        controller_->setOptions(o);
        fake_->clearNavigations();
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        controller_->collectReviews(kPagesItem);
        for (int page = 1; finished.isEmpty(); ++page) {
            // One navigation more or fewer than the page being answered, or a page past the
            // fetched ones, means the controller left the expected order.
            if (fake_->navigations().size() != page || page > pages_.size()) {
                qWarning("page %d: %lld navigations", page,
                         static_cast<long long>(fake_->navigations().size()));
                return false;
            }
            // The status is read once the controller has asked for page n, before that page is
            // answered, so it shows the reading text, never the end.
            if (page > 1 && statuses) {
                statuses->append(mainStatus());
            }
            if (onPage_) {
                onPage_(page);
            }
            // pages_[0] is page 1.
            fake_->setSource(pages_[page - 1]);
            fake_->finishLoad();
            // The extraction follows on the timer's tick; then the next page or the end.
            if (!QTest::qWaitFor([&] { return !finished.isEmpty() || fake_->navigations().size() > page; },
                                 kPagesStepTimeout)) {
                qWarning("page %d: neither a next page nor the end", page);
                return false;
            }
        }
        return finished.size() == 1;
    }

    QStringList collectedTexts() const
    {
        QStringList texts;
        // Texts in the order the controller collected them.
        for (const auto& record : controller_->collected().records) {
            texts << qv::to_qstring(record.text);
        }
        return texts;
    }

    QStringList mainStatus() const
    {
        // Every pane of the status bar 状态条1, in order.
        return qv::ui::child<qv::ui::StatusBar>(main_.get(), "状态条1")->paneTexts();
    }
    QWidget* box(const char* name) const { return qv::ui::child<QWidget>(main_.get(), name); }
    qv::ui::PictureBox* photo(int n) const
    {
        // The picture boxes are named tp1, tp2 and so on.
        return qv::ui::child<qv::ui::PictureBox>(main_.get(), ("tp" + std::to_string(n)).c_str());
    }

    std::function<void(int page)> onPage_; // called before each page is answered
    QProcess site_;
    // Stays 0 until initTestCase reads the port from the site.
    int photoPort_ = 0;
    // Wrapped page sources; index 0 is page 1 and index 4 is the one past the empty page.
    QStringList pages_;
    std::unique_ptr<qv::test::TempDataDir> data_;
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> window_;
    qv::test::FakeBrowser* fake_ = nullptr;
    qv::reviews::ReviewsController* controller_ = nullptr;
    // The addresses asked of init's picture reader, emptied for each test.
    QStringList reads_;
};

} // namespace

// Runs the whole suite with the given command-line arguments and returns QTest's result, 0 when
// all pass.
int run_review_pages_tests(int argc, char** argv)
{
    ReviewPagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_review_pages.moc"
