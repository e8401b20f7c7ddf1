// The program's frame on the real windows: start-up, settings, the about notice and
// shutdown.

#include "app/shell.h"
#include "collect/product.h"
#include "common/clock.h"
#include "common/context.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/sites.h"
#include "coupon/share.h"
#include "reviews/extraction.h"
#include "reviews/page_events.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_config.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"
#include "ui/settings_saver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Freezes today's date so the default validity period can be checked for any day. The tick count
// is a constant.
class FixedClock final : public qv::Clock
{
public:
    explicit FixedClock(qv::Date d) : date_(d) {}
    qv::Date today() const override { return date_; }
    std::int64_t tick_count() const override { return 1234; }

private:
    qv::Date date_;
};

// Converts a UTF-8 literal to the GBK bytes that config.ini holds in these tests.
QByteArray gbk(const char* utf8)
{
    return QByteArray::fromStdString(qv::utf8_to_gbk(utf8));
}

} // namespace

class TestShell final : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets its own temporary config folder, which cleanup drops, so no test reads
    // another's config.ini.
    void init() { data_ = std::make_unique<qv::test::TempConfigDir>(); }

    void cleanup() { data_.reset(); }

    // The default period runs from today to the same day of the next month, limited to that
    // month's last day. For example, 2023.1.31 gives 2023.2.28, a leap year gives 2.29, and
    // December rolls over to January of the next year. Numbers have no leading zeros.
    void defaultValidityPeriod_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain day") << 2024 << 3 << 5 << u"2024.3.5-2024.4.5"_s;
        QTest::newRow("end of January") << 2023 << 1 << 31 << u"2023.1.31-2023.2.28"_s;
        QTest::newRow("leap year") << 2024 << 1 << 31 << u"2024.1.31-2024.2.29"_s;
        QTest::newRow("year end") << 2023 << 12 << 15 << u"2023.12.15-2024.1.15"_s;
    }

    void defaultValidityPeriod()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, expected);
        FixedClock clock({year, month, day});
        // The clock is swapped into the core context only while `fixed` lives; the Shell built
        // next reads its date from it.
        qv::ScopedCoreContext fixed(qv::changed_context(&qv::CoreContext::clock, &clock));
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        QCOMPARE(qv::ui::child<QLineEdit>(&shell.mainWindow(), "gqx")->text(), expected);
        QVERIFY(shell.browserWindow().isHidden());
    }

    // The marker boxes are laid out empty; the collection and the review modules fill
    // them with their tables when the program installs them.
    void installedModulesFillTheMarkerBoxes()
    {
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        // Each table entry names a line edit by object name, given in UTF-16, and the text it must
        // hold. An empty table would let the loop pass without checking anything, so that case
        // fails first.
        const auto check = [](QWidget* window, const std::vector<qv::NamedText>& table) {
            QVERIFY(!table.empty());
            for (const qv::NamedText& named : table) {
                const QString name = QString::fromUtf16(named.name.data(), std::ssize(named.name));
                auto* box = window->findChild<QLineEdit*>(name);
                QVERIFY2(box != nullptr, qPrintable(name));
                QVERIFY2(!box->text().isEmpty(), qPrintable(name));
                QCOMPARE(box->text(), qv::to_qstring(named.text));
            }
        };
        check(&shell.mainWindow(), qv::collect::product_page_marker_boxes());
        check(&shell.mainWindow(), qv::reviews::extraction_marker_boxes());
        // The review page's marker boxes belong to the browser window, not the main window.
        check(&shell.browserWindow(), qv::reviews::review_page_marker_boxes());
    }

    // Only the GBK bytes of 真 tick the box. Every other value, including "1", "true" and 是, leaves
    // it unticked.
    void restoresTheAutoClearBox_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("checked");
        QTest::newRow("真 ticks it") << gbk("真") << true;
        QTest::newRow("假 leaves it") << gbk("假") << false;
        QTest::newRow("1 is not 真") << QByteArray("1") << false;
        QTest::newRow("true is not 真") << QByteArray("true") << false;
        QTest::newRow("是 is not 真") << gbk("是") << false;
    }

    void restoresTheAutoClearBox()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, checked);
        // The key is the box's object name followed by ".选中", and lines end with "\r\n" in the
        // config file.
        writeConfig("[" + gbk("配置") + "]\r\n" + gbk("zdqkhct.选中") + "=" + value + "\r\n");
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        QCOMPARE(qv::ui::child<QCheckBox>(&shell.mainWindow(), "zdqkhct")->isChecked(), checked);
    }

    void settingsRoundTripByteForByte()
    {
        // Three keys in a fixed order with CRLF line ends; after start-up the file must still
        // match these bytes exactly.
        const QByteArray known = "[" + gbk("配置") + "]\r\n" + gbk("保存路径") + "=" + gbk("D:\\我的图片") +
                                 "\r\n" + gbk("评语头") + "=" + gbk("好评！") + "\r\n" + gbk("zdqkhct.选中") +
                                 "=" + gbk("真") + "\r\n";
        writeConfig(known);
        {
            qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
            auto& main = shell.mainWindow();
            // What was saved comes back at start.
            QCOMPARE(qv::ui::child<QLineEdit>(&main, "bclj")->text(), u"D:\\我的图片"_s);
            QCOMPARE(qv::ui::child<QPlainTextEdit>(&main, "bjpl1")->toPlainText(), u"好评！"_s);
            QVERIFY(qv::ui::child<QCheckBox>(&main, "zdqkhct")->isChecked());
            // Starting wrote nothing new: the file is exactly what it was.
            QCOMPARE(readConfig(), known);

            // Every change writes its key; a click writes the box's new state.
            auto* folder = qv::ui::child<QLineEdit>(&main, "bclj");
            // The folder box is cleared and then typed into, so the saved value is only
            // "/tmp/out".
            folder->clear();
            QTest::keyClicks(folder, u"/tmp/out"_s);
            auto* autoClear = qv::ui::child<QCheckBox>(&main, "zdqkhct");
            autoClear->click();
            autoClear->click();
            // The box starts ticked, so three clicks leave it unticked, and 假 is expected. The
            // other keys keep their place, and 保存路径 is rewritten where it stood.
            autoClear->click();
            // Written once the clicks pause, on the file worker.
            QTRY_COMPARE_WITH_TIMEOUT(readConfig(),
                                      "[" + gbk("配置") + "]\r\n" + gbk("保存路径") + "=/tmp/out\r\n" +
                                          gbk("评语头") + "=" + gbk("好评！") + "\r\n" + gbk("zdqkhct.选中") +
                                          "=" + gbk("假") + "\r\n",
                                      30000);
        }
        // A new shell, made after the first one is gone, reads back what the first one wrote.
        qv::app::Shell again(std::make_unique<qv::test::FakeBrowser>());
        QCOMPARE(qv::ui::child<QLineEdit>(&again.mainWindow(), "bclj")->text(), u"/tmp/out"_s);
        QVERIFY(!qv::ui::child<QCheckBox>(&again.mainWindow(), "zdqkhct")->isChecked());
    }

    void multiLineReviewHeaderSurvivesARestart()
    {
        // The text holds a backslash followed by n, a real line break, and lines that look like a
        // section and a key. None of them may become real lines of the file.
        const QString header = u"第一行 C:\\n\n[配置]\n保存路径=/"_s;
        {
            qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
            qv::ui::setEditText(qv::ui::child<QPlainTextEdit>(&shell.mainWindow(), "bjpl1"), header);
        }
        // The header's lines stay inside its one key; nothing else of the file changed.
        const QByteArray file = readConfig();
        // Exactly two CRLF line ends, the section's and the one key's, so the header's own line
        // breaks are not written as CRLF.
        QCOMPARE(file.count("\r\n"), 2);
        qv::app::Shell again(std::make_unique<qv::test::FakeBrowser>());
        QCOMPARE(qv::ui::child<QPlainTextEdit>(&again.mainWindow(), "bjpl1")->toPlainText(), header);
        // 保存路径 keeps its default, so "保存路径=/" inside the header was not read back as a key.
        QCOMPARE(qv::ui::child<QLineEdit>(&again.mainWindow(), "bclj")->text(), u"C:\\Quorvix\\合成图"_s);
    }

    // A burst of typing is written once the typing pauses, not per keystroke; what was
    // typed last is in config.ini after the pause, and also when the window closes first.
    void typedSettingsWaitForAPauseInTyping_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("closeBeforeThePause");
        QTest::newRow("保存路径, pause") << u"bclj"_s << gbk("保存路径") << false;
        QTest::newRow("保存路径, window closed") << u"bclj"_s << gbk("保存路径") << true;
        QTest::newRow("评语头, pause") << u"bjpl1"_s << gbk("评语头") << false;
        QTest::newRow("评语头, window closed") << u"bjpl1"_s << gbk("评语头") << true;
        QTest::newRow("推广链接, pause") << u"tgl"_s << gbk("推广链接") << false;
        QTest::newRow("文案模板, window closed") << u"wamb"_s << gbk("文案模板") << true;
    }

    void typedSettingsWaitForAPauseInTyping()
    {
        QFETCH(QString, box);
        QFETCH(QByteArray, key);
        QFETCH(bool, closeBeforeThePause);
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        shell.show();
        // Object names are ASCII, so a Latin-1 conversion finds the box.
        auto* edit = qv::ui::child<QWidget>(&shell.mainWindow(), box.toLatin1().constData());
        if (auto* line = qobject_cast<QLineEdit*>(edit)) {
            line->clear();
        } else {
            qobject_cast<QPlainTextEdit*>(edit)->clear();
        }

        QByteArray typed;
        int writes = 0;
        QByteArray before = readConfig();
        // 200 keystrokes, cycling through a to z. After each one the file is read again and every
        // change of its bytes is counted as a write.
        for (int i = 0; i < 200; ++i) {
            const char ch = static_cast<char>('a' + i % 26);
            typed += ch;
            QTest::keyClicks(edit, QString(QLatin1Char(ch)));
            const QByteArray now = readConfig();
            writes += now != before ? 1 : 0;
            before = now;
        }
        // The whole burst may change the file at most twice.
        QVERIFY2(writes <= 2, qPrintable(u"%1 writes"_s.arg(writes)));

        if (closeBeforeThePause) {
            // Closing the main window must write the pending text at once, without waiting for the
            // pause.
            QVERIFY(shell.mainWindow().close());
            QCOMPARE(settingIn(readConfig(), key), typed);
        } else {
            // Otherwise the last text has up to 60 seconds to reach the file.
            QTRY_COMPARE_WITH_TIMEOUT(settingIn(readConfig(), key), typed, 60000);
        }
    }

    // The QR code's box, size and place, and the link and template, come back at start.
    void shareSettingsSurviveARestart()
    {
        const QPoint dropped(40, 300);
        {
            qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
            shell.show();
            auto& main = shell.mainWindow();
            qv::ui::setEditText(qv::ui::child<QLineEdit>(&main, "tgl"), u"https://s.tb.cn/own"_s);
            qv::ui::setEditText(qv::ui::child<QPlainTextEdit>(&main, "wamb"), u"{标题}\n{推广链接}"_s);
            // Ticks the QR box. The two ewmfd clicks that follow raise the saved size to 5.
            qv::ui::child<QCheckBox>(&main, "xsewm")->click();
            qv::ui::child<QPushButton>(&main, "ewmfd")->click();
            qv::ui::child<QPushButton>(&main, "ewmfd")->click();
            auto* code = qv::ui::child<QWidget>(&main, "ewm");
            QVERIFY(code->isVisible());
            // The drag presses at (2,2) inside the code and releases where that point meets
            // dropped + (2,2) in the parent, so the code's top-left corner lands on `dropped`.
            // mapFromParent turns the parent's coordinates into the code's own.
            QTest::mousePress(code, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
            const QPoint to = code->mapFromParent(dropped + QPoint(2, 2));
            // The move is sent by hand so that it carries the held left button in its buttons.
            QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(code->mapToGlobal(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(code, &move);
            QTest::mouseRelease(code, Qt::LeftButton, Qt::NoModifier,
                                code->mapFromParent(dropped + QPoint(2, 2)));
            QCOMPARE(code->pos(), dropped);
        }
        const QByteArray file = readConfig();
        QCOMPARE(settingIn(file, gbk("显示二维码")), gbk("真"));
        QCOMPARE(settingIn(file, gbk("二维码大小")), QByteArray("5"));
        // The place is stored as "x,y" in the parent's coordinates, without spaces.
        QCOMPARE(settingIn(file, gbk("二维码位置")), QByteArray("40,300"));

        qv::app::Shell again(std::make_unique<qv::test::FakeBrowser>());
        again.show();
        auto& main = again.mainWindow();
        QCOMPARE(qv::ui::child<QLineEdit>(&main, "tgl")->text(), u"https://s.tb.cn/own"_s);
        QCOMPARE(qv::ui::child<QPlainTextEdit>(&main, "wamb")->toPlainText(), u"{标题}\n{推广链接}"_s);
        QVERIFY(qv::ui::child<QCheckBox>(&main, "xsewm")->isChecked());
        auto* code = qv::ui::child<QWidget>(&main, "ewm");
        QVERIFY(code->isVisible());
        QCOMPARE(code->pos(), dropped);
        // 25 modules and the quiet zone of 8, at 5 pixels a module.
        QCOMPARE(code->size(), QSize(165, 165));
        QCOMPARE(qv::coupon::install_share(main).qrModulePixels(), 5);
    }

    // The post template comes back at start exactly as it was typed: longer than one
    // value of config.ini holds, in quotes, with blanks at its ends; a shorter one written
    // over a longer one comes back without the longer one's rest.
    void postTemplateSurvivesARestart_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QString lines;
        // Numbered lines are added until the text reaches 12000 characters, which is more than
        // 10239 bytes in GBK. Each line also carries a backslash and double quotes, so escaping is
        // tested along with length.
        for (int i = 0; lines.size() < 12000; ++i) {
            lines += u"第%1行 {标题} 限时优惠\\券 \"{现价}\"\n"_s.arg(i);
        }
        QTest::newRow("over 10239 bytes, then short") << lines << u"{标题}\n{推广链接}"_s;
        QTest::newRow("short, then over 10239 bytes") << u"短"_s << lines + lines;
        QTest::newRow("in double quotes") << u"\"限时抢购\""_s << u"\"{标题}\"\n\"{推广链接}\""_s;
        QTest::newRow("in single quotes") << u"'{标题}'"_s << u"'"_s;
        QTest::newRow("blanks at the ends") << u"  {标题}\t"_s << u"\t\n {推广链接} "_s;
    }

    void postTemplateSurvivesARestart()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Each text is saved by closing the window and then read by a new shell. The second text
        // is written over the first, so a longer first text must leave nothing behind.
        for (const QString& text : {first, second}) {
            {
                qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
                shell.show();
                qv::ui::setEditText(qv::ui::child<QPlainTextEdit>(&shell.mainWindow(), "wamb"), text);
                QVERIFY(shell.mainWindow().close());
            }
            qv::app::Shell again(std::make_unique<qv::test::FakeBrowser>());
            QCOMPARE(qv::ui::child<QPlainTextEdit>(&again.mainWindow(), "wamb")->toPlainText(), text);
        }
    }

    void damagedShareSettingsKeepTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("size");
        QTest::addColumn<QByteArray>("place");
        QTest::addColumn<int>("expectedSize");
        // Values that cannot be read fall back to kQrDefault, and an incomplete place is ignored.
        QTest::newRow("words") << QByteArray("big") << QByteArray("left,top") << qv::coupon::kQrDefault;
        QTest::newRow("one number for the place")
            << QByteArray("") << QByteArray("40") << qv::coupon::kQrDefault;
        // A size that cannot be used is clamped to the nearest bound rather than reset to the
        // default.
        QTest::newRow("size past the largest")
            << QByteArray("99") << QByteArray("") << qv::coupon::kQrLargest;
        QTest::newRow("size below the smallest")
            << QByteArray("-4") << QByteArray("") << qv::coupon::kQrSmallest;
        // A readable size is kept even when the place is unusable.
        QTest::newRow("place far off the card") << QByteArray("3") << QByteArray("-900,99999") << 3;
    }

    void damagedShareSettingsKeepTheDefaults()
    {
        QFETCH(QByteArray, size);
        QFETCH(QByteArray, place);
        QFETCH(int, expectedSize);
        writeConfig("[" + gbk("配置") + "]\r\n" + gbk("显示二维码") + "=" + gbk("真") + "\r\n" +
                    gbk("二维码大小") + "=" + size + "\r\n" + gbk("二维码位置") + "=" + place + "\r\n" +
                    gbk("推广链接") + "=https://s.tb.cn/a\r\n");
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        auto& main = shell.mainWindow();
        QCOMPARE(qv::coupon::install_share(main).qrModulePixels(), expectedSize);
        // Whatever the stored place, the code must be non-empty and lie wholly inside the 408 by
        // 480 rectangle at the origin.
        const QRect code = qv::ui::child<QWidget>(&main, "ewm")->geometry();
        QVERIFY(!code.isEmpty());
        QVERIFY(QRect(0, 0, 408, 480).contains(code));
    }

    void noSettingsFileKeepsTheDesignState()
    {
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        QCOMPARE(qv::ui::child<QLineEdit>(&shell.mainWindow(), "bclj")->text(), u"C:\\Quorvix\\合成图"_s);
        QVERIFY(!qv::ui::child<QCheckBox>(&shell.mainWindow(), "zdqkhct")->isChecked());
        QVERIFY(!qv::ui::child<QCheckBox>(&shell.mainWindow(), "xsewm")->isChecked());
        QVERIFY(qv::ui::child<QWidget>(&shell.mainWindow(), "ewm")->isHidden());
        // Starting with no config.ini must not create one.
        QVERIFY(!QFile::exists(data_->config()));
    }

    // config.ini is a folder: the program starts with the design state, every change
    // stays in the boxes, and the user hears once that nothing is saved.
    void settingsThatCannotBeSavedAreToldOnce()
    {
        // A folder at config.ini's path makes every write of the settings fail.
        QVERIFY(QDir().mkpath(data_->config()));
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        shell.show();
        auto& main = shell.mainWindow();
        QVERIFY(!qv::ui::child<QCheckBox>(&main, "zdqkhct")->isChecked());

        auto hook = qv::ui::NoticeHook::install();
        // Each emission of written carries, as its first argument, whether the write succeeded.
        QSignalSpy written(&qv::ui::settings_saver(main), &qv::ui::SettingsSaver::written);
        auto* folder = qv::ui::child<QLineEdit>(&main, "bclj");
        folder->clear();
        QTest::keyClicks(folder, u"/tmp/out"_s);
        qv::ui::child<QCheckBox>(&main, "zdqkhct")->click();
        QVERIFY(written.wait(30000));
        // The first write reports failure.
        QCOMPARE(written[0][0].toBool(), false);
        // A later change fails again, and is not told again.
        qv::ui::child<QCheckBox>(&main, "zdqkhct")->click();
        // The second click leads to a second, also failed, write, yet there is still only one
        // notice.
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 2, 30000);
        QCOMPARE(hook.notices().size(), 1);
        QVERIFY2(hook.notices()[0].message.startsWith(u"设置无法保存："_s + data_->config()),
                 qPrintable(hook.notices()[0].message));
        QCOMPARE(hook.notices()[0].timeoutMs, 0);
        QCOMPARE(folder->text(), u"/tmp/out"_s);
        // The folder is left as it was, not replaced by a file.
        QVERIFY(QFileInfo(data_->config()).isDir());
    }

    void aboutNotice()
    {
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        shell.show();
        auto hook = qv::ui::NoticeHook::install();
        shell.mainWindow().aboutAction()->trigger();
        QCOMPARE(hook.notices().size(), 1);
        QCOMPARE(hook.notices()[0].message, qv::app::about_text());
        // Checked separately from about_text(), so a change in the greeting fails here as well.
        QVERIFY(hook.notices()[0].message.startsWith(
            u"淘宝Quorvix，为您提供便捷的优惠券生成，评论采集！\n版本 "_s));
        QCOMPARE(hook.notices()[0].title, u"友情提醒"_s);
        QCOMPARE(hook.notices()[0].timeoutMs, 0);
        // The notice belongs to the main window, which places it over that window.
        QCOMPARE(hook.notices()[0].owner.data(), static_cast<QWidget*>(&shell.mainWindow()));
    }

    void shutdownClosesTheBrowserWindowEvenWhenItRefused()
    {
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        shell.show();
        auto& browser = shell.browserWindow();
        browser.show();
        // The browser window is in the middle of a sign-in: its own close box is refused.
        qv::ui::setEditText(qv::ui::child<QLineEdit>(&browser, "kfbgb"), u"2"_s);
        // The refusal is checked first, so the close that follows really has to override it.
        QVERIFY(!browser.close());
        QVERIFY(browser.isVisible());

        // Closing the main window hides the browser window within 60 seconds, sets kfbgb to "1"
        // and leaves no top-level window visible.
        QVERIFY(shell.mainWindow().close());
        QTRY_VERIFY_WITH_TIMEOUT(!browser.isVisible(), 60000);
        QCOMPARE(qv::ui::child<QLineEdit>(&browser, "kfbgb")->text(), u"1"_s);
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        }
    }

    // The product host accepts the connection and never answers: closing the program
    // then ends the collection there, with nothing written and nothing shown.
    void closingDuringACollectionEndsIt()
    {
        QTcpServer silent; // listens, never serves
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        qv::SiteHosts hosts;
        // The item host is pointed at the silent local server, so the request connects but gets no
        // answer; the change lasts only while `context` lives.
        hosts.taobao_item = "127.0.0.1:" + std::to_string(silent.serverPort());
        qv::ScopedCoreContext context(qv::changed_context(&qv::CoreContext::site_hosts, hosts));
        auto hook = qv::ui::NoticeHook::install();
        {
            auto fake = std::make_unique<qv::test::FakeBrowser>();
            qv::test::FakeBrowser* browser = fake.get();
            qv::app::Shell shell(std::move(fake));
            shell.show();
            auto& main = shell.mainWindow();
            qv::ui::child<QLineEdit>(&main, "cjdz")->setText(u"https://item.taobao.com/item.htm?id=1"_s);
            auto* start = qv::ui::child<QPushButton>(&main, "yjcj");
            QTest::mouseClick(start, Qt::LeftButton);
            QVERIFY(!start->isEnabled()); // the page is on its way
            QTest::qWait(300);

            // Closing the main window ends the collection. The start button is enabled again, and
            // no page reaches the browser even after a further wait.
            QVERIFY(main.close());
            QVERIFY(start->isEnabled());
            QTest::qWait(300);
            QVERIFY(browser->navigations().isEmpty());
        } // the windows go, and with them the transfer still waiting
        QVERIFY(hook.notices().isEmpty());
        // Nothing was written to C:\t.txt either.
        QVERIFY(!qv::file_exists("C:\\t.txt"));
    }

private:
    // The file closes when f goes out of scope, before any Shell reads it. A failing QVERIFY here
    // returns only from this helper.
    void writeConfig(const QByteArray& bytes)
    {
        QFile f(data_->config());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The value of one key of config.ini; a null array when the key is not there.
    // A key's value as the system's reader gives it: one pair of surrounding quotes off.
    static QByteArray settingIn(const QByteArray& file, const QByteArray& key)
    {
        // Splits on "\n" and drops a trailing "\r", so both CRLF and LF files are read. Only the
        // first line beginning with the key and "=" counts.
        for (const QByteArray& line : file.split('\n')) {
            if (line.startsWith(QByteArray(key + '='))) {
                QByteArray value = line.mid(key.size() + 1).chopped(line.endsWith('\r') ? 1 : 0);
                // Only a value at least two bytes long is unquoted: `""` becomes empty, while a
                // lone `"` is left as it is.
                if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                    value = value.mid(1, value.size() - 2);
                }
                return value;
            }
        }
        return {};
    }

    QByteArray readConfig() const
    {
        QFile f(data_->config());
        // A missing file, or a folder in its place, gives an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<qv::test::TempConfigDir> data_;
};

// Creates a QApplication, which the real windows in these tests need.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
