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
#include "ui/file_jobs.h"
#include "ui/main_window.h"
#include "ui/settings_saver.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

// Each test opens fresh windows over a config.ini in a temporary folder; close and open in between
// stand for a restart of the program.
class TestReviewMenu final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data_ = std::make_unique<qv::test::TempDataDir>();
        // The config path is set before open, so the windows read and write the test's own file.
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
        // With no config file, the controller's options equal the default-constructed ones.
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
        // The switches are stored under GBK keys with the values 真 and 假; the write comes after a
        // pause, hence the retrying comparison.
        QTRY_COMPARE_WITH_TIMEOUT(qv::read_setting(qv::utf8_to_gbk("包含追评")), qv::utf8_to_gbk("真"),
                                  30000);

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
        QTRY_COMPARE_WITH_TIMEOUT(qv::read_setting(qv::utf8_to_gbk("包含追评")), qv::utf8_to_gbk("假"),
                                  30000);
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
        // The asker is offered the current count, 5 at first; the answer of 80 is held to 50.
        QCOMPARE(offered, 5);
        QCOMPARE(controller_->options().max_pages, 50);

        answer = std::nullopt; // cancelled: nothing changes
        main_->controls().reviewPageCount->trigger();
        // A cancelled ask still offers the current 50 and changes nothing, and 50 is what reaches
        // config.ini.
        QCOMPARE(offered, 50);
        QCOMPARE(controller_->options().max_pages, 50);
        QTRY_COMPARE_WITH_TIMEOUT(qv::read_setting(qv::utf8_to_gbk("评论页数")), "50", 30000);
    }

    // A run of switches is one rewrite of config.ini after the pause, on the file worker,
    // with the bytes that writing the options directly gives.
    void aRunOfSwitchesIsOneWriteAfterThePause()
    {
        const qv::ui::MainControls& c = main_->controls();
        QSignalSpy written(&qv::ui::settings_saver(*main_), &qv::ui::SettingsSaver::written);
        c.multiPageReviews->trigger();
        c.photoReviewsOnly->trigger();
        c.dropRepeatedReviews->trigger();
        // photoReviewsOnly is toggled twice and so ends off; the four switches still give exactly
        // one write.
        c.photoReviewsOnly->trigger();
        QVERIFY(controller_->options().multi_page);                      // the flow has them at once
        QVERIFY(!std::filesystem::exists(data_->path() / "config.ini")); // the file waits
        QVERIFY(written.wait(30000));
        QCOMPARE(written.size(), 1);
        QVERIFY(qv::ui::file_jobs(*main_).lastJobThread() != std::this_thread::get_id());

        const std::filesystem::path direct = data_->path() / "direct.ini";
        QVERIFY(qv::write_settings(direct, qv::reviews::review_option_entries(controller_->options())));
        // The delayed write must match, byte for byte, a direct write of the entries made from the
        // same options.
        QCOMPARE(bytes(data_->path() / "config.ini"), bytes(direct));
    }

private:
    static std::string bytes(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void open()
    {
        main_ = std::make_unique<qv::ui::MainWindow>();
        browser_ = std::make_unique<qv::ui::BrowserWindow>(std::make_unique<qv::test::FakeBrowser>());
        controller_ = &qv::reviews::install_reviews(*main_, *browser_);
        menu_ = &qv::reviews::install_review_menu(*main_, *controller_);
        // A second install on the same window returns the menu already installed.
        QCOMPARE(&qv::reviews::install_review_menu(*main_, *controller_), menu_); // installed once
    }

    void close()
    {
        // The browser window goes before the main window, as in the other suites.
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
