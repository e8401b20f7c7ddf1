// The 评论 menu on the real main window: its switches are kept in config.ini, come back
// at the next start, and reach the review flow.

#include "common/gbk.h"
#include "common/settings.h"
#include "reviews/browser_logic.h"
#include "reviews/review_menu.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"

#include <QAction>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

class TestReviewMenu final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data_ = std::make_unique<qv::test::TempDataDir>();
        qputenv("QUORVIX_CONFIG", QByteArray::fromStdString((data_->path() / "config.ini").string()));
        open();
    }

    void cleanup()
    {
        close();
        qunsetenv("QUORVIX_CONFIG");
        data_.reset();
    }

    void everythingOffAtFirst()
    {
        const qv::ui::MainControls& c = main_->controls();
        for (QAction* action :
             {c.multiPageReviews, c.includeFollowUps, c.photoReviewsOnly, c.dropRepeatedReviews})
            QVERIFY2(!action->isChecked(), qPrintable(action->text()));
        QCOMPARE(controller_->options(), qv::reviews::ReviewOptions{});
    }

    void switchesAreKeptAndReachTheFlow()
    {
        const qv::ui::MainControls& c = main_->controls();
        c.includeFollowUps->trigger();
        c.dropRepeatedReviews->trigger();
        QVERIFY(controller_->options().filter.follow_ups);
        QVERIFY(controller_->options().filter.no_repeats);
        QVERIFY(!controller_->options().filter.photos_only);
        QCOMPARE(qv::read_setting(qv::utf8_to_gbk("包含追评")), qv::utf8_to_gbk("真"));

        // The next start shows them again and hands them to the flow.
        close();
        open();
        const qv::ui::MainControls& again = main_->controls();
        QVERIFY(again.includeFollowUps->isChecked());
        QVERIFY(again.dropRepeatedReviews->isChecked());
        QVERIFY(!again.multiPageReviews->isChecked());
        QVERIFY(controller_->options().filter.follow_ups);

        again.includeFollowUps->trigger();
        QVERIFY(!controller_->options().filter.follow_ups);
        QCOMPARE(qv::read_setting(qv::utf8_to_gbk("包含追评")), qv::utf8_to_gbk("假"));
    }

    void pageCountIsAskedForAndKeptInRange()
    {
        int offered = 0;
        std::optional<int> answer = 80;
        menu_->setPageCountAsker([&](int current) {
            offered = current;
            return answer;
        });
        main_->controls().reviewPageCount->trigger();
        QCOMPARE(offered, 5);
        QCOMPARE(controller_->options().max_pages, 50);

        answer = std::nullopt; // cancelled: nothing changes
        main_->controls().reviewPageCount->trigger();
        QCOMPARE(offered, 50);
        QCOMPARE(controller_->options().max_pages, 50);
        QCOMPARE(qv::read_setting(qv::utf8_to_gbk("评论页数")), "50");
    }

private:
    void open()
    {
        main_ = std::make_unique<qv::ui::MainWindow>();
        browser_ = std::make_unique<qv::ui::BrowserWindow>(std::make_unique<qv::test::FakeBrowser>());
        controller_ = &qv::reviews::install_reviews(*main_, *browser_);
        menu_ = &qv::reviews::install_review_menu(*main_, *controller_);
        QCOMPARE(&qv::reviews::install_review_menu(*main_, *controller_), menu_); // installed once
    }

    void close()
    {
        browser_.reset();
        main_.reset();
    }

    std::unique_ptr<qv::test::TempDataDir> data_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::BrowserWindow> browser_;
    qv::reviews::ReviewsController* controller_ = nullptr;
    qv::reviews::ReviewMenu* menu_ = nullptr;
};

QTEST_MAIN(TestReviewMenu)
#include "qtest_review_menu.moc"
