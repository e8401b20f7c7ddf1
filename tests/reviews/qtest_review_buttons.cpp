// 换一批图, 换一批评语, 复制评语 and 添加评语头 on the real windows, after an extraction of
// sample review data with the photo reads answered by the test.

#include "common/context.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "review_fixtures.h"
#include "reviews/browser_logic.h"
#include "reviews/review_buttons.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using qv::GbkText;
using qv::test::gbk;
using qv::ui::child;

namespace {

// Photo n of the sample data is a picture of its own colour, so the boxes show which.
QColor colour_of(int n)
{
    // The hue steps by 37 degrees modulo 360, for example 37, 74 and, for n = 10, 370 % 360 = 10;
    // since 37 and 360 share no factor, photos 1 to 20 all get different colours.
    return QColor::fromHsv((n * 37) % 360, 200, 200).toRgb();
}

} // namespace

// Each test builds the windows with the review buttons installed and swaps the picture reader for
// a lambda that records every address and answers with a picture in colour_of of the number at the
// end of the path.
class TestReviewButtons final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data_ = std::make_unique<qv::test::TempDataDir>();
        // The sample data's photos are on img.example: the site's picture server here.
        qv::SiteHosts hosts;
        hosts.pictures = "img.example";
        context_.emplace(qv::changed_context(&qv::CoreContext::site_hosts, hosts));
        // The 原图 folder must exist for the photo files that the buttons write and the tests look
        // for.
        qv::make_folder_path(gbk("C:\\Quorvix\\原图\\"));
        main_ = std::make_unique<qv::ui::MainWindow>();
        browser_ = std::make_unique<qv::ui::BrowserWindow>(std::make_unique<qv::test::FakeBrowser>());
        controller_ = &qv::reviews::install_reviews(*main_, *browser_);
        qv::reviews::install_review_buttons(*main_, *controller_);
        // The collection enables these two when it starts.
        child<QPushButton>(main_.get(), "hypt")->setEnabled(true);
        child<QPushButton>(main_.get(), "cxsc")->setEnabled(true);
        controller_->setPictureReader([this](std::string_view address) {
            reads_.append(QString::fromStdString(std::string(address)));
            const int n = QString::fromStdString(std::string(address)).section(u'/', -1).toInt();
            return qv::test::to_bytes(qv::test::picture_bytes(colour_of(n)));
        });
    }

    void cleanup()
    {
        browser_.reset();
        main_.reset();
        reads_.clear();
        context_.reset();
        data_.reset();
    }

    void nextPhotosWalksThroughAllPhotosAndWraps()
    {
        // Seven photos in batches of three give 1-3, then 4-6, then 7 alone, and after that the
        // walk wraps back to 1-3.
        extract({gbk("很好")}, 7);
        QCOMPARE(shownPhotos(), (QList<int>{1, 2, 3}));

        nextPhotos();
        QCOMPARE(shownPhotos(), (QList<int>{4, 5, 6}));
        nextPhotos();
        // The last batch holds one photo: the other boxes and files are empty.
        QCOMPARE(shownPhotos(), (QList<int>{7, 0, 0}));
        // In the one-photo batch, no file is left for the second box.
        QVERIFY(!qv::file_exists(gbk("C:\\Quorvix\\原图\\2.jpg")));
        QVERIFY(statusText().contains(u"7"_s));
        nextPhotos();
        QCOMPARE(shownPhotos(), (QList<int>{1, 2, 3}));
        // The last address read for the wrapped batch is photo 3's.
        QCOMPARE(reads_.last(), u"http://img.example/rate/3"_s);
    }

    void nextPhotosWhenTheCollectionFoundNone()
    {
        extract({gbk("很好")}, 0);
        // A plain click, not nextPhotos: with no photos, no photosShown is awaited, nothing is
        // read and only the status answers.
        click("hypt");
        QCOMPARE(shownPhotos(), (QList<int>{0, 0, 0}));
        QVERIFY(reads_.isEmpty());
        QCOMPARE(statusText(), u"没有可换的评价图片，请先一键采集！"_s);
    }

    void nextReviewsRandomPickOfShortOnes()
    {
        const GbkText longReview = gbk("这件衣服质量非常好，做工精细，穿着舒服，物流也很快，推荐购买！");
        // The long review never appears: each click joins three of the four short ones with "，",
        // and in every one of ten rounds the text differs from the one before.
        extract({gbk("很好"), gbk("不错"), longReview, gbk("满意"), gbk("喜欢")}, 0);
        auto* editing = child<QPlainTextEdit>(main_.get(), "bjpl");
        for (int round = 0; round < 10; ++round) {
            const QString before = editing->toPlainText();
            click("cxsc");
            const QStringList parts = editing->toPlainText().split(u"，"_s);
            QCOMPARE(parts.size(), 3);
            for (const QString& part : parts) {
                QVERIFY2((QStringList{u"很好"_s, u"不错"_s, u"满意"_s, u"喜欢"_s}).contains(part),
                         qPrintable(editing->toPlainText()));
            }
            QVERIFY(editing->toPlainText() != before);
        }
    }

    void nextReviewsInOrderWhenNotRandom()
    {
        extract({gbk("第一条"), gbk("第二条")}, 0);
        // With sjscpl unchecked, the reviews come in their order and wrap to the first after the
        // last.
        child<QCheckBox>(main_.get(), "sjscpl")->setChecked(false);
        auto* editing = child<QPlainTextEdit>(main_.get(), "bjpl");
        click("cxsc");
        QCOMPARE(editing->toPlainText(), u"第一条"_s);
        click("cxsc");
        QCOMPARE(editing->toPlainText(), u"第二条"_s);
        click("cxsc");
        QCOMPARE(editing->toPlainText(), u"第一条"_s);
    }

    void copyAndHeader()
    {
        auto* editing = child<QPlainTextEdit>(main_.get(), "bjpl");
        qv::ui::setEditText(editing, u"宝贝收到了"_s);
        qv::ui::setEditText(child<QPlainTextEdit>(main_.get(), "bjpl1"), u"【好评】"_s);
        // qk2 puts the text of bjpl1 in front of bjpl; qk1 then copies the result to the clipboard
        // and reports it in the status.
        click("qk2");
        QCOMPARE(editing->toPlainText(), u"【好评】宝贝收到了"_s);
        click("qk1");
        QCOMPARE(QApplication::clipboard()->text(), u"【好评】宝贝收到了"_s);
        QCOMPARE(statusText(), u"评语已复制到剪贴板！"_s);
    }

private:
    void click(const char* name) { child<QPushButton>(main_.get(), name)->click(); }

    // 换一批图: its photos are read on the transfer worker and shown when all are in.
    void nextPhotos()
    {
        // The spy is created before the click, so photos shown quickly are still counted.
        QSignalSpy shown(controller_, &qv::reviews::ReviewsController::photosShown);
        click("hypt");
        QVERIFY(shown.wait(60000));
    }

    QString statusText() const
    {
        return child<qv::ui::StatusBar>(main_.get(), "状态条1")->paneTexts().value(0);
    }

    // Which sample photo each of tp1..tp3 shows (0: none).
    QList<int> shownPhotos() const
    {
        QList<int> shown;
        for (const char* name : {"tp1", "tp2", "tp3"}) {
            const auto* box = child<qv::ui::PictureBox>(main_.get(), name);
            int which = 0;
            // Reads pixel (1,1) against the colours of photos 1 to 20; a box without an image, or
            // with no matching colour, counts as 0.
            for (int n = 1; n <= 20 && box->hasImage(); ++n) {
                if (box->image().pixel(1, 1) == colour_of(n).rgb()) {
                    which = n;
                }
            }
            shown.append(which);
        }
        return shown;
    }

    void extract(const std::vector<GbkText>& reviews, int photos)
    {
        std::vector<GbkText> addresses;
        for (int n = 1; n <= photos; ++n) {
            addresses.push_back("img.example/rate/" + std::to_string(n));
        }
        QVERIFY(qv::test::hand_over_page(*controller_,
                                         qv::to_qstring(qv::test::review_data(reviews, addresses))));
        // The spy follows the hand-over so only this extraction counts; if it already finished
        // during runExtraction, no wait is needed.
        QSignalSpy finished(controller_, &qv::reviews::ReviewsController::extractionFinished);
        controller_->runExtraction();
        // The tick's photos are read on a worker.
        if (finished.isEmpty()) {
            QVERIFY(finished.wait(60000));
        }
        // The photo reads cut "_400x400.jpg" off, so the reader sees ".../rate/<n>".
    }

    std::unique_ptr<qv::test::TempDataDir> data_;
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> browser_;
    qv::reviews::ReviewsController* controller_ = nullptr;
    // Every address handed to the picture reader, in the order the reads happened.
    QStringList reads_;
};

QTEST_MAIN(TestReviewButtons)
#include "qtest_review_buttons.moc"
