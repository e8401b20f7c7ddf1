// One running copy: the program started a second time hands its command line to the
// copy that runs (this test process, with the real windows) and exits; a lock left by
// a killed copy is taken over.

#include "app/shell.h"
#include "app/single_instance.h"
#include "batch/batch_panel.h"
#include "collect/collection.h"
#include "common/context.h"
#include "common/locations.h"
#include "common/sites.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_data_dir.h"
#include "ui/batch_window.h"
#include "ui/controls.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Limit in milliseconds for each wait: the second start to finish, and each window or status
// change it should cause.
constexpr int kWaitMs = 60000;

// The copy this process runs: the real windows (a stand-in browser) taking requests.
struct RunningCopy
{
    // The lock and socket live under instance_folder(), named by instance_name(); claim() waits up
    // to 30 s to become the running copy.
    RunningCopy() : instance(qv::app::instance_folder(), qv::app::instance_name())
    {
        started = instance.claim({}, std::chrono::seconds(30));
        // Unless this process became the first copy, shell stays null and listening stays false,
        // so every test checks started before it touches shell.
        if (started != qv::app::SingleInstance::Start::First) {
            return;
        }
        shell = std::make_unique<qv::app::Shell>(std::make_unique<qv::test::FakeBrowser>());
        shell->show();
        // Each StartRequest from a later start goes to Shell::take with Raise::Yes. shell.get() is
        // the connection's context, and shell is declared after instance, so it is destroyed first
        // and the connection goes with it.
        QObject::connect(
            &instance, &qv::app::SingleInstance::requested, shell.get(),
            [this](const qv::app::StartRequest& r) { shell->take(r, qv::app::Shell::Raise::Yes); });
        // Listening starts only after the handler is connected, so a request arriving at once
        // still has a receiver.
        listening = instance.listen();
    }

    qv::app::SingleInstance instance;
    // Failed until claim() says otherwise.
    qv::app::SingleInstance::Start started = qv::app::SingleInstance::Start::Failed;
    bool listening = false;
    std::unique_ptr<qv::app::Shell> shell;
};

// The program itself, started as a user would start it a second time.
struct Start
{
    // These defaults stay when the program does not start or does not end within kWaitMs, so a
    // timeout reads as a crash with exit code -1.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray errors;
};

// Runs the built program with args, as a second start would. A non-empty folder becomes its
// working directory, against which relative file names resolve.
Start start_program(const QStringList& args, const QString& folder = {})
{
    QProcess program;
    program.setProgram(QStringLiteral(QUORVIX_PROGRAM));
    program.setArguments(args);
    if (!folder.isEmpty()) {
        program.setWorkingDirectory(folder);
    }
    program.start();
    Start result;
    // The running copy answers from this process's event loop: wait while serving it.
    if (!program.waitForStarted(kWaitMs)) {
        return result;
    }
    // Polls the process state while events are processed, so the running copy in this process can
    // take the request before the second start exits.
    if (!QTest::qWaitFor([&program] { return program.state() == QProcess::NotRunning; }, kWaitMs)) {
        return result;
    }
    result.exitCode = program.exitCode();
    result.status = program.exitStatus();
    // Standard error becomes the failure message of the exit-code checks.
    result.errors = program.readAllStandardError();
    return result;
}

} // namespace

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data_ = std::make_unique<qv::test::TempDataDir>();
        // QProcess passes this environment on, so the second start uses the same config.ini as the
        // running copy in this process.
        qputenv("QUORVIX_CONFIG", QByteArray::fromStdString((data_->path() / "config.ini").string()));
        // The product host listens and never answers: a collection, once started, stays
        // under way for the test to see.
        silent_ = std::make_unique<QTcpServer>();
        // A listener bound to localhost on a free port; it never replies.
        QVERIFY(silent_->listen(QHostAddress::LocalHost));
        qv::SiteHosts hosts;
        hosts.taobao_item = "127.0.0.1:" + std::to_string(silent_->serverPort());
        // The changed site hosts hold until hosts_ is reset in cleanup.
        hosts_.emplace(qv::changed_context(&qv::CoreContext::site_hosts, hosts));
    }

    void cleanup()
    {
        // Teardown runs in reverse order of init: the host change ends before the server it points
        // at closes, and the data folder goes last.
        hosts_.reset();
        silent_.reset();
        qunsetenv("QUORVIX_CONFIG");
        data_.reset();
    }

    void secondStartRaisesTheFirstAndExits()
    {
        RunningCopy copy;
        QCOMPARE(copy.started, qv::app::SingleInstance::Start::First);
        QVERIFY(copy.listening);
        // Another window is made active first. Otherwise the main window could already be active
        // and the raise would not show.
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), kWaitMs);

        // No arguments: a start that asks for nothing.
        const Start second = start_program({});
        QCOMPARE(second.status, QProcess::NormalExit);
        QVERIFY2(second.exitCode == 0, second.errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT(copy.shell->mainWindow().isActiveWindow(), kWaitMs);
        // Nothing was asked for: the address box is left as it was.
        QVERIFY(copy.shell->mainWindow().controls().productAddress->text().isEmpty());
    }

    void anAddressGivenToTheSecondIsCollectedByTheFirst()
    {
        auto notices = qv::ui::NoticeHook::install();
        RunningCopy copy;
        QCOMPARE(copy.started, qv::app::SingleInstance::Start::First);
        const QString address = u"https://item.taobao.com/item.htm?id=520000000001"_s;
        const Start second = start_program({address});
        QVERIFY2(second.exitCode == 0, second.errors.constData());
        const qv::ui::MainControls& c = copy.shell->mainWindow().controls();
        // The collection writes the address back as it reads it (the host it goes to).
        QTRY_VERIFY_WITH_TIMEOUT(c.productAddress->text().endsWith(u"id=520000000001"_s), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(c.statusBar->paneTexts().join(u' ').contains(u"一键采集中"_s), kWaitMs);
    }

    void anAddressDuringACollectionIsOnlyReported()
    {
        auto notices = qv::ui::NoticeHook::install();
        RunningCopy copy;
        QCOMPARE(copy.started, qv::app::SingleInstance::Start::First);
        const qv::ui::MainControls& c = copy.shell->mainWindow().controls();
        const QString first = u"https://item.taobao.com/item.htm?id=520000000001"_s;
        // The first collection is started directly in this process without raising. The silent
        // host keeps it under way while the second address arrives.
        copy.shell->take({{first.toStdString()}, {}}, qv::app::Shell::Raise::No);
        QTRY_VERIFY_WITH_TIMEOUT(c.statusBar->paneTexts().join(u' ').contains(u"一键采集中"_s), kWaitMs);

        const Start second = start_program({u"https://item.taobao.com/item.htm?id=520000000002"_s});
        QVERIFY2(second.exitCode == 0, second.errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT(c.statusBar->paneTexts().join(u' ').contains(u"收到的地址未采集"_s),
                                 kWaitMs);
        // The second address did not replace the first in the box.
        QVERIFY2(c.productAddress->text().endsWith(u"id=520000000001"_s),
                 qPrintable(c.productAddress->text()));
    }

    void severalAddressesOrAListGoToTheBatchWindow_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expectedIds");
        QTest::newRow("several addresses")
            << QStringList{u"https://item.taobao.com/item.htm?id=520000000001"_s, u"520000000002"_s}
            << QStringList{u"520000000001"_s, u"520000000002"_s};
        // "list.txt" is relative: it names a file only in the folder the second start runs from.
        QTest::newRow("--batch with a file named from the second start's folder")
            << QStringList{u"--batch"_s, u"list.txt"_s} << QStringList{u"880000000001"_s, u"880000000002"_s};
        QTest::newRow("a list file given as a file:// address")
            << QStringList{u"file://LIST"_s} << QStringList{u"880000000001"_s, u"880000000002"_s};
    }
    void severalAddressesOrAListGoToTheBatchWindow()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expectedIds);
        RunningCopy copy;
        QCOMPARE(copy.started, qv::app::SingleInstance::Start::First);
        const QString folder = QString::fromStdString((data_->path() / "from").string());
        QVERIFY(QDir().mkpath(folder));
        QFile list(folder + u"/list.txt"_s);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // One bare id and one full address. Both must come out as plain ids, in file order.
        list.write("880000000001\nhttps://item.taobao.com/item.htm?id=880000000002\n");
        list.close();
        // Changes only the row that contains LIST.
        args.replaceInStrings(u"LIST"_s, list.fileName());

        const Start second = start_program(args, folder);
        QVERIFY2(second.exitCode == 0, second.errors.constData());
        // The panel is taken from the main window and the BatchRunner found among its children.
        // Its entries are what the second start's request added.
        auto& panel = qv::batch::install_batch_panel(
            copy.shell->mainWindow(), *copy.shell->mainWindow().findChild<qv::batch::BatchRunner*>());
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(panel.entries().size()), expectedIds.size(), kWaitMs);
        QStringList ids;
        for (const auto& entry : panel.entries()) {
            ids << QString::fromStdString(entry.item_id);
        }
        // Order counts: the ids must match the order the addresses or the list gave them in.
        QCOMPARE(ids, expectedIds);
        QVERIFY(panel.window().isVisible());
        // The main window's own box is left alone.
        QVERIFY(copy.shell->mainWindow().controls().productAddress->text().isEmpty());
    }

    // A copy killed outright leaves its lock and its socket file: neither stops the next
    // start, which becomes the running copy and takes later starts' requests.
    void aKilledCopysLockDoesNotBlockTheNextStart()
    {
        // With no RunningCopy yet in this test, this program, started with no arguments, becomes
        // the running copy.
        QProcess killed;
        killed.setProgram(QStringLiteral(QUORVIX_PROGRAM));
        killed.start();
        QVERIFY(killed.waitForStarted(kWaitMs));
        const QString base = qv::app::instance_folder() + u'/' + qv::app::instance_name();
        // The socket file appearing shows the killed copy got as far as listening, so both files
        // exist before the kill.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(base + u".socket"_s), kWaitMs);
        QVERIFY(QFile::exists(base + u".lock"_s));
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(kWaitMs));
        QVERIFY(QFile::exists(base + u".lock"_s));
        QVERIFY(QFile::exists(base + u".socket"_s));

        // The stale lock and socket must not stop this process from claiming and listening.
        RunningCopy copy;
        QCOMPARE(copy.started, qv::app::SingleInstance::Start::First);
        QVERIFY(copy.listening);
        const QString address = u"https://item.taobao.com/item.htm?id=520000000003"_s;
        auto notices = qv::ui::NoticeHook::install();
        const Start second = start_program({address});
        QVERIFY2(second.exitCode == 0, second.errors.constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            copy.shell->mainWindow().controls().productAddress->text().endsWith(u"id=520000000003"_s),
            kWaitMs);
    }

    // Another data folder is another copy: a test, a second profile.
    void copiesOfOtherDataFoldersStartOnTheirOwn()
    {
        RunningCopy copy;
        QCOMPARE(copy.started, qv::app::SingleInstance::Start::First);
        const QString name = qv::app::instance_name();
        qv::test::TempDataDir other;
        // What a start with this environment works out (this process keeps the running
        // copy's locations).
        const qv::Locations others = qv::locations_from_environment();
        // Derived from the other data folder and settings file, so it differs from the running
        // copy's name.
        const QString otherName = qv::app::instance_name(others.data_dir, others.settings_file);
        QVERIFY(otherName != name);
        qv::app::SingleInstance second(qv::app::instance_folder(), otherName);
        // A claim under the other name finds no holder, even while this process holds its own
        // name.
        QCOMPARE(second.claim({}, std::chrono::seconds(5)), qv::app::SingleInstance::Start::First);
    }

private:
    std::unique_ptr<qv::test::TempDataDir> data_;
    std::unique_ptr<QTcpServer> silent_;
    // Optional so cleanup can end the context change at a chosen point, before silent_ is reset.
    std::optional<qv::ScopedCoreContext> hosts_;
};

// Creates the application object and runs each private slot as a test, with init and cleanup
// around each one.
QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
