// The window's file worker and the settings that wait for a pause before the worker
// writes them.

#include "common/gbk.h"
#include "common/profile.h"
#include "tests/support/temp_config.h"
#include "ui/file_jobs.h"
#include "ui/notice.h"
#include "ui/settings_saver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray gbk(const char* utf8)
{
    return QByteArray::fromStdString(qv::utf8_to_gbk(utf8));
}

} // namespace

class TestFileJobs final : public QObject
{
    Q_OBJECT

private slots:
    void init() { data_ = std::make_unique<qv::test::TempConfigDir>(); }

    void cleanup() { data_.reset(); }

    // The work runs on the worker, its result is applied on the window thread, in the
    // order asked.
    void workOnTheWorkerResultsOnTheWindowThread()
    {
        QObject window;
        qv::ui::FileJobs& jobs = qv::ui::file_jobs(window);
        QCOMPARE(&qv::ui::file_jobs(window), &jobs); // one per window
        QList<int> applied;
        QList<bool> workOffWindow;
        QList<bool> applyOnWindow;
        const std::thread::id windowThread = std::this_thread::get_id();
        for (int n = 0; n < 5; ++n) {
            jobs.run(
                &window,
                [n, windowThread] { return std::pair(n, std::this_thread::get_id() != windowThread); },
                [&](std::pair<int, bool> result) {
                    applied.append(result.first);
                    workOffWindow.append(result.second);
                    applyOnWindow.append(QThread::currentThread() == window.thread());
                });
        }
        QVERIFY(applied.isEmpty()); // never from inside the request
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 5, 30000);
        QCOMPARE(applied, (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(workOffWindow, QList<bool>(5, true));
        QCOMPARE(applyOnWindow, QList<bool>(5, true));
        QVERIFY(jobs.lastJobThread() != windowThread);
    }

    // The object that asked has gone: its result is not applied, the others' are.
    void resultOfAReceiverThatWentIsDropped()
    {
        QObject window;
        qv::ui::FileJobs& jobs = qv::ui::file_jobs(window);
        auto gone = std::make_unique<QObject>();
        QObject stays;
        bool goneApplied = false;
        bool staysApplied = false;
        jobs.run(
            gone.get(), [] { return 1; }, [&](int) { goneApplied = true; });
        jobs.run(
            &stays, [] { return 2; }, [&](int) { staysApplied = true; });
        gone.reset();
        QTRY_VERIFY_WITH_TIMEOUT(staysApplied, 30000);
        QVERIFY(!goneApplied);
    }

    // Changes in a row wait for the pause and go to the file in one rewrite, off the
    // window thread; the file is what single writes of the last values make.
    void changesInARowAreOneWriteAfterThePause()
    {
        writeConfig("[" + gbk("配置") + "]\r\n" + gbk("包含追评") + "=" + gbk("假") + "\r\n");
        QObject window;
        qv::ui::SettingsSaver& saver = qv::ui::settings_saver(window);
        QSignalSpy written(&saver, &qv::ui::SettingsSaver::written);
        const QByteArray before = readConfig();
        saver.change(qv::utf8_to_gbk("包含追评"), qv::utf8_to_gbk("真"));
        saver.change(qv::utf8_to_gbk("评论页数"), "7");
        saver.change(qv::utf8_to_gbk("包含追评"), qv::utf8_to_gbk("假"));
        saver.change(qv::utf8_to_gbk("包含追评"), qv::utf8_to_gbk("真"));
        QCOMPARE(readConfig(), before); // nothing written from inside the clicks
        QVERIFY(written.wait(30000));
        QCOMPARE(written.size(), 1);
        QCOMPARE(written[0][0].toBool(), true);
        QCOMPARE(readConfig(), "[" + gbk("配置") + "]\r\n" + gbk("包含追评") + "=" + gbk("真") + "\r\n" +
                                   gbk("评论页数") + "=7\r\n");
        QVERIFY(qv::ui::file_jobs(window).lastJobThread() != std::this_thread::get_id());
        QVERIFY(!saver.pending());
    }

    // What still waits when the window goes is in the file when it has gone.
    void whatWaitsIsWrittenWhenTheWindowGoes()
    {
        {
            QObject window;
            qv::ui::settings_saver(window).change("k", "v");
        }
        QCOMPARE(readConfig(), "[" + gbk("配置") + "]\r\nk=v\r\n");
        // Already on its way to the worker when the window goes: written all the same.
        {
            QObject window;
            qv::ui::SettingsSaver& saver = qv::ui::settings_saver(window);
            saver.change("k", "w");
            saver.writeNow();
        }
        QCOMPARE(readConfig(), "[" + gbk("配置") + "]\r\nk=w\r\n");
    }

    // config.ini is a folder: the write fails, the user hears it once however many
    // writes follow, and the folder stays.
    void aFailedWriteIsToldOnce()
    {
        QVERIFY(QDir().mkpath(data_->config()));
        auto hook = qv::ui::NoticeHook::install();
        QObject window;
        qv::ui::SettingsSaver& saver = qv::ui::settings_saver(window);
        QSignalSpy written(&saver, &qv::ui::SettingsSaver::written);
        for (int n = 0; n < 2; ++n) {
            saver.change("k", QByteArray::number(n).toStdString());
            saver.writeNow();
            QTRY_COMPARE_WITH_TIMEOUT(written.size(), n + 1, 30000);
            QCOMPARE(written[n][0].toBool(), false);
        }
        QCOMPARE(hook.notices().size(), 1);
        QVERIFY2(hook.notices()[0].message.startsWith(u"设置无法保存："_s + data_->config() +
                                                      u"\n这是一个文件夹"_s),
                 qPrintable(hook.notices()[0].message));
        QVERIFY(QFileInfo(data_->config()).isDir());
    }

private:
    void writeConfig(const QByteArray& bytes)
    {
        QFile f(data_->config());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readConfig() const
    {
        QFile f(data_->config());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<qv::test::TempConfigDir> data_;
};

QTEST_MAIN(TestFileJobs)
#include "tst_file_jobs.moc"
