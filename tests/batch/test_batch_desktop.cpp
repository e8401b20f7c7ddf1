// What a batch tells the desktop, and the hold of a batch on its folder, against the
// sample shop site: desktop notifications read by a stand-in notification service on a
// private session bus (the test runs under dbus-run-session), the window's title, the
// box that turns notifications off, and a second batch on a folder that another process's
// batch holds.

#include "app/shell.h"
#include "batch/batch_notices.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"
#include "batch_site.h"
#include "common/gbk.h"
#include "common/sites.h"
#include "common/version.h"
#include "tests/mock/site_browser.h"
#include "ui/batch_window.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using qv::batch::BatchRunner;

namespace {

constexpr int kBatchTimeout = 60000; // ms

qv::batch::PaceSettings pace(int base_ms)
{
    qv::batch::PaceSettings p;
    p.base = std::chrono::milliseconds(base_ms);
    p.spread = 0;
    return p;
}

qv::batch::BatchSteps card_only()
{
    qv::batch::BatchSteps s;
    s.card = true;
    s.reviews = false;
    s.gifs = 0;
    return s;
}

qv::batch::BatchSteps with_reviews()
{
    qv::batch::BatchSteps s;
    s.card = false;
    s.reviews = true;
    s.gifs = 0;
    return s;
}

QString native(const fs::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

} // namespace

// The desktop's notification service, as far as a program uses it: Notify, recorded.
class FakeNotifications final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received
    {
        QString app;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Received> received;

public slots:
    uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& hints,
                int /*timeout*/)
    {
        received.append({app, summary, body, hints});
        return static_cast<uint>(received.size());
    }
    // Answered after every call sent before it on the same connection.
    QStringList GetCapabilities() { return {u"body"_s}; }
};

namespace {

// --batch-child: one batch on a folder, in a process of its own, running until killed.
int run_batch_child(const QStringList& args)
{
    if (args.size() < 3) {
        return 5;
    }
    qv::ScopedCoreContext hosts(
        qv::changed_context(&qv::CoreContext::site_hosts, qv::load_site_hosts(args[0].toStdString())));
    qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
    BatchRunner& runner = qv::test::batch_runner(shell);
    std::vector<qv::batch::BatchEntry> list;
    for (const QString& n : args.mid(2)) {
        list.push_back(qv::test::batch_entry(n.toInt()));
    }
    // A long pause between products keeps this batch at work while the test looks.
    if (!runner.start(fs::path(args[1].toStdU16String()), list, card_only(), pace(600000))) {
        return 3;
    }
    QCoreApplication::exec();
    return 0;
}

} // namespace

class TestBatchDesktop final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the program's start does.
        QGuiApplication::setDesktopFileName(appId());
        site_ = std::make_unique<qv::test::BatchSite>();
        QVERIFY2(site_->running(), "the sample site did not start");
        // The service on a connection of its own, so that the program's calls go through
        // the bus as they would to the desktop's.
        service_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-notifications"_s);
        QVERIFY2(service_.isConnected(), "no session bus: run the test under dbus-run-session");
        QVERIFY(service_.registerObject(u"/org/freedesktop/Notifications"_s, &fake_,
                                        QDBusConnection::ExportAllSlots));
        QVERIFY(service_.registerService(u"org.freedesktop.Notifications"_s));
    }

    void cleanupTestCase()
    {
        service_.unregisterService(u"org.freedesktop.Notifications"_s);
        QDBusConnection::disconnectFromBus(u"fake-notifications"_s);
        site_.reset();
    }

    void init()
    {
        QVERIFY(site_->reset());
        out_ = site_->dataFolder() / ("out" + std::to_string(++folders_));
        fake_.received.clear();
        std::error_code ec;
        fs::remove(site_->dataFolder() / "config.ini", ec);
    }

    void endOfABatchIsNotifiedWithItsCounts()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, qv::test::batch_entries({1, 41, 2}), card_only(), pace(0)));
        QVERIFY(ended.wait(kBatchTimeout * 3));
        QTRY_COMPARE_WITH_TIMEOUT(fake_.received.size(), 1, kBatchTimeout);
        const FakeNotifications::Received& n = fake_.received[0];
        QCOMPARE(n.summary, u"批量采集已结束"_s);
        QCOMPARE(n.body, u"完成 2 个，失败 1 个，剩余 0 个"_s);
        QCOMPARE(n.app, u"淘宝Quorvix"_s);
        QCOMPARE(n.hints.value(u"desktop-entry"_s).toString(), appId());
    }

    void waitingForASignInIsNotified()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(runner.start(out_, qv::test::batch_entries({48}), with_reviews(), pace(0)));
        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::WaitingForUser, kBatchTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(fake_.received.size(), 1, kBatchTimeout);
        QCOMPARE(fake_.received[0].summary, u"批量采集已暂停，等待您操作"_s);
        QVERIFY2(fake_.received[0].body.startsWith(runner.statusText()), qPrintable(fake_.received[0].body));
        // The user's own stop is not notified: they are at the window.
        runner.stop();
        QVERIFY(busRoundTrip());
        QCOMPARE(fake_.received.size(), 1);
    }

    void turnedOffInTheWindowAndKeptInTheSettings()
    {
        {
            qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
            auto& panel = *shell.mainWindow().findChild<qv::batch::BatchPanel*>();
            QCheckBox* box = panel.window().findChild<QCheckBox*>(u"批量桌面通知"_s);
            QVERIFY(box != nullptr);
            QVERIFY(box->isChecked()); // on by default
            box->click();
            QVERIFY(!box->isChecked());
            BatchRunner& runner = qv::test::batch_runner(shell);
            QSignalSpy ended(&runner, &BatchRunner::ended);
            QVERIFY(runner.start(out_, qv::test::batch_entries({3}), card_only(), pace(0)));
            QVERIFY(ended.wait(kBatchTimeout));
            QVERIFY(busRoundTrip());
            QCOMPARE(fake_.received.size(), 0);
        }
        qv::app::Shell again(std::make_unique<qv::test::SiteBrowser>());
        auto& panel = *again.mainWindow().findChild<qv::batch::BatchPanel*>();
        QVERIFY(!panel.window().findChild<QCheckBox*>(u"批量桌面通知"_s)->isChecked());
    }

    void titleShowsTheProgressWhileRunning()
    {
        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        auto& panel = *shell.mainWindow().findChild<qv::batch::BatchPanel*>();
        qv::ui::BatchWindow& window = panel.window();
        QCOMPARE(window.windowTitle(), u"批量采集"_s);
        BatchRunner& runner = qv::test::batch_runner(shell);
        QSignalSpy ended(&runner, &BatchRunner::ended);
        QVERIFY(runner.start(out_, qv::test::batch_entries({4, 5}), card_only(), pace(2000)));
        QCOMPARE(window.windowTitle(), u"批量采集 0/2"_s);
        QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), u"批量采集 1/2"_s, kBatchTimeout);
        QVERIFY(ended.wait(kBatchTimeout));
        QCOMPARE(window.windowTitle(), u"批量采集"_s);
    }

    // A folder that another process's batch works on is refused, with the folder named;
    // another folder runs beside it; once that process is killed its folder is free.
    void aSecondBatchOnAFolderIsRefused()
    {
        const fs::path held = out_;
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QUORVIX_DATA_DIR"_s, native(site_->dataFolder() / "child"));
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        other.start(QCoreApplication::applicationFilePath(),
                    {u"--batch-child"_s, native(site_->ini()), native(held), u"6"_s, u"7"_s});
        QVERIFY(other.waitForStarted(kBatchTimeout));
        // Its first product is done once the state file says so.
        QTRY_VERIFY_WITH_TIMEOUT(qv::test::read_batch_state(held).size() == 2 &&
                                     qv::test::read_batch_state(held)[0].state ==
                                         qv::batch::ProductState::Done,
                                 kBatchTimeout);

        qv::app::Shell shell(std::make_unique<qv::test::SiteBrowser>());
        BatchRunner& runner = qv::test::batch_runner(shell);
        QVERIFY(!runner.start(held, qv::test::batch_entries({8}), card_only(), pace(0)));
        const QString error = qv::to_qstring(runner.error());
        QVERIFY2(error.contains(u"【"_s + native(held) + u"】"_s), qPrintable(error));
        QVERIFY2(error.contains(u"正由另一个批量采集使用"_s), qPrintable(error));
        // Nothing of ours went into its state.
        QCOMPARE(qv::test::read_batch_state(held).size(), std::size_t{2});

        // The window says the same in its status line.
        auto& panel = *shell.mainWindow().findChild<qv::batch::BatchPanel*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        c.outputFolder->setText(native(held));
        panel.addText(u"880000000008"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!panel.reading(), kBatchTimeout);
        c.startButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(c.status->text().contains(u"正由另一个批量采集使用"_s), kBatchTimeout);

        QSignalSpy ended(&runner, &BatchRunner::ended);
        const fs::path beside = site_->dataFolder() / ("beside" + std::to_string(folders_));
        QVERIFY(runner.start(beside, qv::test::batch_entries({8}), card_only(), pace(0)));
        QVERIFY(ended.wait(kBatchTimeout));
        QCOMPARE(ended.takeFirst().value(0).toBool(), true);
        QCOMPARE(other.state(), QProcess::Running); // side by side

        ::kill(static_cast<pid_t>(other.processId()), SIGKILL);
        QVERIFY(other.waitForFinished(kBatchTimeout));
        QVERIFY(runner.start(held, {}, card_only(), pace(0)));
        QVERIFY(ended.wait(kBatchTimeout));
        // The state's last change is written on the batch's worker, after the end is told.
        QTRY_COMPARE_WITH_TIMEOUT(qv::test::read_batch_state(held)[1].state, qv::batch::ProductState::Done,
                                  kBatchTimeout);
    }

private:
    static QString appId()
    {
        const std::string_view id = qv::program_app_id();
        return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
    }

    // Waits for an answer of the stand-in service over the program's own connection:
    // every notification sent before it has been received by then.
    bool busRoundTrip()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
            u"org.freedesktop.Notifications"_s, u"GetCapabilities"_s);
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call));
        return QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, kBatchTimeout) &&
               !watcher.isError();
    }

    std::unique_ptr<qv::test::BatchSite> site_;
    QDBusConnection service_{QString()};
    FakeNotifications fake_;
    fs::path out_;
    int folders_ = 0;
};

int main(int argc, char** argv)
{
    try {
        QApplication app(argc, argv);
        const QStringList args = QCoreApplication::arguments();
        if (args.size() >= 2 && args[1] == u"--batch-child"_s) {
            return run_batch_child(args.mid(2));
        }
        TestBatchDesktop test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test_batch_desktop: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "test_batch_desktop: an exception of an unknown kind\n");
    }
    return 7;
}

#include "test_batch_desktop.moc"
