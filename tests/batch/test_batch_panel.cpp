// The batch window's behaviour on the real windows: gathering the list (typed, from a
// file, dropped), the settings kept in config.ini, the buttons while a batch runs, and
// closing the window in the middle of a batch. The product host here never gets as far
// as a page (it refuses or never answers), so nothing leaves the machine.

#include "app/shell.h"
#include "batch/batch.h"
#include "batch/batch_panel.h"
#include "batch/batch_runner.h"
#include "common/context.h"
#include "common/gbk.h"
#include "common/sites.h"
#include "tests/batch/table_column.h"
#include "tests/mock/fake_browser.h"
#include "tests/support/temp_config.h"
#include "ui/batch_window.h"
#include "ui/controls.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using qv::batch::BatchPanel;
using qv::batch::BatchRunner;

namespace {

using qv::test::column;

QByteArray gbk(const QString& text)
{
    return QByteArray::fromStdString(qv::from_qstring(text));
}

void drop(QWidget* window, QMimeData* mime)
{
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// The pause before the next product, in seconds, from the status line; -1 when it
// names none.
double pauseShown(const QString& status)
{
    const QString suffix = u" 秒后采集下一个商品"_s;
    bool ok = false;
    const double seconds = status.endsWith(suffix) ? status.chopped(suffix.size()).toDouble(&ok) : -1;
    return ok ? seconds : -1;
}

// The controls that only make sense before a start.
QList<QWidget*> setup_controls(const qv::ui::BatchControls& c)
{
    return {c.addressInput,       c.addButton, c.loadFileButton, c.clearButton, c.outputFolder,
            c.chooseFolderButton, c.makeCard,  c.makeReviews,    c.makeGifs,    c.pauseSeconds};
}

} // namespace

class TestBatchPanel final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data_ = std::make_unique<qv::test::TempConfigDir>();
        out_ = QString::fromStdString((data_->path() / "out").string());
    }

    void cleanup()
    {
        hosts_.reset();
        silent_.close();
        data_.reset();
    }

    // Each way of adding products puts them in the list and the table once, and the
    // status line says what was added and what was left out.
    void addingProductsReportsWhatWasLeftOut_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("status");
        const QString lines = u"880000000001\n"
                              "https://item.taobao.com/item.htm?id=880000000002\n"
                              "880000000001\n"
                              "不是地址\n"
                              "\n"
                              "# 备注\n"_s;
        const QStringList twoIds{u"880000000001"_s, u"880000000002"_s};
        const QString linesStatus = u"已添加 2 个商品，1 个重复的已略过；不是商品地址，已略过：第 4 行"_s;
        const QString table = u"商品,备注\r\n880000000003,甲\r\n没有商品,乙\r\n880000000003,丙\r\n"
                              "https://detail.tmall.com/item.htm?id=880000000004,丁\r\n"_s;
        const QStringList tableIds{u"880000000003"_s, u"880000000004"_s};
        const QString tableStatus = u"已添加 2 个商品，1 个重复的已略过；不是商品地址，已略过：第 3 行"_s;
        QTest::newRow("typed, 添加到列表") << u"typed"_s << QString() << lines << twoIds << linesStatus;
        QTest::newRow("dropped text") << u"dropped text"_s << QString() << lines << twoIds << linesStatus;
        QTest::newRow(".txt file") << u"file"_s << u"列表.txt"_s << lines << twoIds << linesStatus;
        QTest::newRow(".csv file") << u"file"_s << u"列表.CSV"_s << table << tableIds << tableStatus;
        QTest::newRow("dropped .csv file")
            << u"dropped file"_s << u"列表.csv"_s << table << tableIds << tableStatus;
        const QString longLink = u"https://s.tb.cn/"_s + QString(2400, u'a');
        QTest::newRow("links not taken")
            << u"file"_s << u"链接.csv"_s
            << (u"880000000001,\"https://s.tb.cn/h.b c\"\r\n880000000002,"_s + longLink + u"\r\n"_s) << twoIds
            << u"已添加 2 个商品；推广链接不是一个网址，未采用：第 1 行；推广链接超过 2331 字节，二维码放不下：第 2 行"_s;
        QStringList many;
        for (int i = 1; i <= 10; ++i) {
            many << u"第%1行"_s.arg(i);
        }
        QTest::newRow("many lines not products")
            << u"typed"_s << QString() << (many.join(u'\n') + u"\n880000000009"_s)
            << QStringList{u"880000000009"_s}
            << u"已添加 1 个商品；不是商品地址，已略过：第 1 行、第 2 行、第 3 行、第 4 行、第 5 行、第 6 行、第 7 行、第 8 行 等 10 行"_s;
    }

    void addingProductsReportsWhatWasLeftOut()
    {
        QFETCH(QString, how);
        QFETCH(QString, fileName);
        QFETCH(QString, content);
        QFETCH(QStringList, ids);
        QFETCH(QString, status);
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        shell.mainWindow().controls().batchCollect->trigger();
        qv::ui::BatchWindow& window = panel.window();
        QVERIFY(window.isVisible());
        const qv::ui::BatchControls& c = window.controls();

        const QString file = QString::fromStdString(data_->path().string()) + u'/' + fileName;
        if (!fileName.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
        if (how == u"typed"_s) {
            qv::ui::setEditText(c.addressInput, content);
            QTest::mouseClick(c.addButton, Qt::LeftButton);
            QVERIFY(c.addressInput->toPlainText().isEmpty());
        } else if (how == u"file"_s) {
            panel.addFiles({file});
        } else {
            auto* mime = new QMimeData;
            if (how == u"dropped file"_s) {
                mime->setUrls({QUrl::fromLocalFile(file)});
            } else {
                mime->setText(content);
            }
            drop(&window, mime);
            delete mime;
        }
        QVERIFY(settled(panel));

        QStringList listed;
        for (const qv::batch::BatchEntry& e : panel.entries()) {
            listed << qv::to_qstring(e.item_id);
        }
        QCOMPARE(listed, ids);
        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn), ids);
        QCOMPARE(column(c.rows, qv::ui::kStateColumn), QStringList(ids.size(), u"等待"_s));
        QCOMPARE(c.status->text(), status);
        QCOMPARE(c.counts->text(), u"共 %1 个商品"_s.arg(ids.size()));
    }

    // A second addition leaves out what the list already holds; a file that cannot be
    // read changes nothing and says so; 清空列表 empties it.
    void addingAgainKeepsTheListOnce()
    {
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        panel.addText(u"880000000001\n880000000002"_s);
        QVERIFY(settled(panel));
        panel.addText(u"880000000002\n880000000003\n880000000001"_s);
        QVERIFY(settled(panel));
        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn),
                 (QStringList{u"880000000001"_s, u"880000000002"_s, u"880000000003"_s}));
        QCOMPARE(c.status->text(), u"已添加 1 个商品，2 个重复的已略过"_s);

        const QString missing = QString::fromStdString((data_->path() / "没有.txt").string());
        panel.addFiles({missing});
        QVERIFY(settled(panel));
        QVERIFY2(c.status->text().startsWith(u"无法读取【%1】："_s.arg(missing)),
                 qPrintable(c.status->text()));
        QCOMPARE(panel.entries().size(), std::size_t{3});

        QTest::mouseClick(c.clearButton, Qt::LeftButton);
        QVERIFY(panel.entries().empty());
        QCOMPARE(c.rows->rowCount(), 0);
        QCOMPARE(c.counts->text(), u"共 0 个商品"_s);
        QCOMPARE(c.progress->text(), u"0 / 0"_s);
    }

    // A picture dropped on the window is no list: its bytes are not read as lines.
    void droppedPictureIsNoList()
    {
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        shell.mainWindow().controls().batchCollect->trigger();
        qv::ui::BatchWindow& window = panel.window();
        const QString file = QString::fromStdString((data_->path() / "商品.png").string());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR880000000001\n", 29));
        f.close();
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(file)});
        drop(&window, mime);
        delete mime;
        QVERIFY(settled(panel));
        QVERIFY(panel.entries().empty());
        QVERIFY2(window.controls().status->text().contains(u"不是地址清单"_s),
                 qPrintable(window.controls().status->text()));
    }

    // Naming a folder that holds a batch shows its products first, with what is done, and
    // then the gathered products it does not have yet.
    void folderWithABatchShowsItsProducts()
    {
        const fs::path folder(out_.toStdU16String());
        {
            qv::batch::Batch batch(folder);
            QVERIFY(batch.open({{"https://item.taobao.com/item.htm?id=880000000001", "880000000001"},
                                {"https://item.taobao.com/item.htm?id=880000000002", "880000000002"}}));
            QVERIFY(batch.start(0, 0));
            qv::batch::ProductReport report;
            report.ok = true;
            report.title = qv::utf8_to_gbk("第一个");
            QVERIFY(batch.finish(0, report, 10));
        }
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        panel.addText(u"880000000002\n880000000003"_s);
        QVERIFY(settled(panel));
        c.outputFolder->setText(out_);
        QTest::keyClick(c.outputFolder, Qt::Key_Return); // the box is left: editingFinished
        QVERIFY(settled(panel));

        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn),
                 (QStringList{u"880000000001"_s, u"880000000002"_s, u"880000000003"_s}));
        QCOMPARE(column(c.rows, qv::ui::kTitleColumn), (QStringList{u"第一个"_s, QString(), QString()}));
        QCOMPARE(column(c.rows, qv::ui::kStateColumn), (QStringList{u"完成"_s, u"等待"_s, u"等待"_s}));
        QCOMPARE(c.status->text(),
                 u"这个文件夹里已有批量采集：2 个商品，已完成 1 个；点击【开始】从未完成的商品接着采集"_s);
        QCOMPARE(c.progress->text(), u"1 / 3"_s);

        // Another folder, with no batch in it: the table is the gathered list alone.
        c.outputFolder->setText(out_ + u"-另一个"_s);
        QTest::keyClick(c.outputFolder, Qt::Key_Return);
        QVERIFY(settled(panel));
        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn), (QStringList{u"880000000002"_s, u"880000000003"_s}));
        QCOMPARE(c.progress->text(), u"0 / 2"_s);
    }

    // A damaged state file is told of in the status line as soon as its folder is chosen,
    // with the products that can be recovered, and again there at 开始, with no message box
    // left open to block the next folder choice. Here a folder of the earlier versions whose
    // state was cut right after a line end: 6 products left of the 10 its backup holds.
    void damagedStateIsToldWhenTheFolderIsChosen()
    {
        useProductHost(Host::Silent);
        const fs::path folder(out_.toStdU16String());
        fs::create_directories(folder);
        std::vector<qv::batch::ProductRecord> products;
        for (int i = 1; i <= 10; ++i) {
            qv::batch::ProductRecord p;
            p.item_id = std::to_string(880000000000LL + i);
            p.address = "https://item.taobao.com/item.htm?id=" + p.item_id;
            p.state = i <= 3 ? qv::batch::ProductState::Done : qv::batch::ProductState::Waiting;
            products.push_back(p);
        }
        const std::string backup = qv::batch::state_file_text(products);
        const std::string cut = qv::batch::state_file_text({products.begin(), products.begin() + 6});
        const auto write = [](const fs::path& file, const std::string& bytes) {
            QFile f(QString::fromStdU16String(file.u16string()));
            return f.open(QIODevice::WriteOnly) &&
                   f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
        };
        QVERIFY(write(qv::batch::batch_state_file(folder), cut));
        QVERIFY(write(qv::batch::batch_backup_file(folder), backup));

        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        BatchRunner& runner = *shell.mainWindow().findChild<BatchRunner*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        c.outputFolder->setText(out_);
        QTest::keyClick(c.outputFolder, Qt::Key_Return);
        QVERIFY(settled(panel));
        QCOMPARE(c.rows->rowCount(), 10);
        const QString stateFile = QString::fromStdU16String(qv::batch::batch_state_file(folder).u16string());
        QVERIFY2(c.status->text().startsWith(u"批量状态文件【%1】已损坏，能恢复 10 个商品"_s.arg(stateFile)),
                 qPrintable(c.status->text()));
        QVERIFY(c.status->text().contains(u"其中 4 个从备份"_s));
        QVERIFY(!fs::exists(qv::batch::batch_damaged_file(folder)));

        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QVERIFY(settled(panel));
        QVERIFY(runner.active());
        QCOMPARE(runner.batch()->products().size(), std::size_t{10});
        QCOMPARE(runner.current(), std::optional<std::size_t>{3});
        QVERIFY2(c.status->text().startsWith(u"批量状态文件已损坏，恢复了 10 个商品"_s),
                 qPrintable(c.status->text()));
        for (const QMessageBox* box : panel.window().findChildren<QMessageBox*>()) {
            QVERIFY2(!box->isVisible(), qPrintable(box->text()));
        }
        QFile kept(QString::fromStdU16String(qv::batch::batch_damaged_file(folder).u16string()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll().toStdString(), cut);
        runner.stop();
    }

    // A list of 100,000 products is read off the window thread and shown in one step:
    // right after the call nothing is added yet; then all of it is, once each.
    void aLongListIsAddedOffTheWindowThread()
    {
        constexpr int kLines = 100000;
        const QString file = QString::fromStdString((data_->path() / "十万.txt").string());
        {
            QByteArray text;
            for (int i = 0; i < kLines; ++i) {
                text +=
                    "https://item.taobao.com/item.htm?id=" + QByteArray::number(880000000000LL + i) + "\r\n";
            }
            text += "880000000000\r\n";
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        QVERIFY(settled(panel));
        panel.addFiles({file});
        QVERIFY(panel.reading());
        QCOMPARE(c.rows->rowCount(), 0);
        QCOMPARE(c.status->text(), u"正在读取商品列表…"_s);

        QVERIFY(settled(panel));
        QCOMPARE(c.rows->rowCount(), kLines);
        QCOMPARE(panel.entries().size(), std::size_t{kLines});
        QCOMPARE(c.rows->text(kLines - 1, qv::ui::kItemIdColumn), u"880000099999"_s);
        QCOMPARE(c.rows->text(kLines - 1, qv::ui::kStateColumn), u"等待"_s);
        QCOMPARE(c.status->text(), u"已添加 100000 个商品，1 个重复的已略过"_s);
        QCOMPARE(c.counts->text(), u"共 100000 个商品"_s);
    }

    // 清空列表 while a list is being read: what is read afterwards is not added.
    void clearingWhileReadingDropsTheRead()
    {
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        panel.addText(u"880000000001\n880000000002"_s);
        QVERIFY(panel.reading());
        QTest::mouseClick(c.clearButton, Qt::LeftButton);
        QVERIFY(!panel.reading());
        QTest::qWait(100); // a delivery already on its way would arrive meanwhile
        QVERIFY(panel.entries().empty());
        QCOMPARE(c.rows->rowCount(), 0);
        panel.addText(u"880000000003"_s);
        QVERIFY(settled(panel));
        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn), QStringList{u"880000000003"_s});
    }

    // 开始 pressed before a pasted list is read starts the batch with that list.
    void startPressedWhileReadingStartsWithTheList()
    {
        useProductHost(Host::Silent);
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        BatchRunner& runner = *shell.mainWindow().findChild<BatchRunner*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        c.outputFolder->setText(out_);
        panel.addText(u"880000000001\n880000000002"_s);
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QVERIFY(!runner.active());
        QCOMPARE(c.status->text(), u"正在读取商品列表，读完即开始"_s);
        QTRY_VERIFY_WITH_TIMEOUT(runner.active(), 60000);
        QCOMPARE(runner.batch()->products().size(), std::size_t{2});
        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn), (QStringList{u"880000000001"_s, u"880000000002"_s}));
        runner.stop();
    }

    // What the window shows for the batch settings in config.ini.
    void settingsComeFromConfig_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("pause");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("reviews");
        QTest::addColumn<bool>("gifs");
        QTest::addColumn<int>("gifCount");
        QTest::newRow("none saved") << QString() << QString() << 3 << true << true << true << 3;
        QTest::newRow("saved") << u"批量输出文件夹=/tmp/批量\r\n批量间隔秒=12\r\n批量优惠券图片=假\r\n"
                                  "批量评论=真\r\n批量合成张数=2\r\n"_s
                               << u"/tmp/批量"_s << 12 << false << true << true << 2;
        QTest::newRow("no composites, no reviews")
            << u"批量评论=假\r\n批量合成张数=0\r\n"_s << QString() << 3 << true << false << false << 1;
        QTest::newRow("out of range")
            << u"批量间隔秒=9999\r\n批量合成张数=7\r\n"_s << QString() << 600 << true << true << true << 3;
        QTest::newRow("not numbers") << u"批量间隔秒=三\r\n批量合成张数=x\r\n"_s << QString() << 3 << true
                                     << true << true << 3;
    }

    void settingsComeFromConfig()
    {
        QFETCH(QString, lines);
        QFETCH(QString, folder);
        QFETCH(int, pause);
        QFETCH(bool, card);
        QFETCH(bool, reviews);
        QFETCH(bool, gifs);
        QFETCH(int, gifCount);
        if (!lines.isEmpty()) {
            QFile f(data_->config());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(gbk(u"[配置]\r\n"_s + lines));
        }
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        const qv::ui::BatchControls& c = shell.mainWindow().findChild<BatchPanel*>()->window().controls();
        QCOMPARE(c.outputFolder->text(), folder);
        QCOMPARE(c.pauseSeconds->value(), pause);
        QCOMPARE(c.makeCard->isChecked(), card);
        QCOMPARE(c.makeReviews->isChecked(), reviews);
        QCOMPARE(c.makeGifs->isChecked(), gifs);
        QCOMPARE(c.gifCount->value(), gifCount);
        QCOMPARE(c.gifCount->isEnabled(), gifs);
    }

    // The settings a batch starts with are what the next window shows, in another run
    // of the program.
    void settingsAreKeptForTheNextWindow()
    {
        useProductHost(Host::Silent);
        {
            qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
            BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
            const qv::ui::BatchControls& c = panel.window().controls();
            c.outputFolder->setText(out_);
            c.pauseSeconds->setValue(45);
            c.makeCard->setChecked(false);
            c.makeGifs->setChecked(true);
            c.gifCount->setValue(1);
            panel.addText(u"880000000001"_s);
            QVERIFY(settled(panel));
            QTest::mouseClick(c.startButton, Qt::LeftButton);
            QVERIFY(settled(panel)); // the folder is opened off the window thread
            QVERIFY(shell.mainWindow().findChild<BatchRunner*>()->active());
            QTest::mouseClick(c.stopButton, Qt::LeftButton);
        }
        qv::app::Shell again(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *again.mainWindow().findChild<BatchPanel*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        QVERIFY(settled(panel));
        QCOMPARE(c.outputFolder->text(), out_);
        QCOMPARE(c.pauseSeconds->value(), 45);
        QVERIFY(!c.makeCard->isChecked());
        QVERIFY(c.makeReviews->isChecked());
        QVERIFY(c.makeGifs->isChecked());
        QCOMPARE(c.gifCount->value(), 1);
        // The folder holds the stopped batch: the window shows it, nothing done.
        QCOMPARE(column(c.rows, qv::ui::kItemIdColumn), QStringList{u"880000000001"_s});
        QCOMPARE(column(c.rows, qv::ui::kStateColumn), QStringList{u"等待"_s});
    }

    // 开始, 暂停 and 停止, and the settings, are enabled for what can be done at each point.
    void buttonsFollowTheBatch()
    {
        useProductHost(Host::Refusing);
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        BatchRunner& runner = *shell.mainWindow().findChild<BatchRunner*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        c.outputFolder->setText(out_);
        c.pauseSeconds->setValue(60);
        panel.addText(u"880000000001\n880000000002"_s);
        QVERIFY(settled(panel));
        const auto check = [&c](bool start, const QString& startText, bool pause, bool stop, bool setup) {
            QCOMPARE(c.startButton->isEnabled(), start);
            QCOMPARE(c.startButton->text(), startText);
            QCOMPARE(c.pauseButton->isEnabled(), pause);
            QCOMPARE(c.stopButton->isEnabled(), stop);
            for (QWidget* w : setup_controls(c)) {
                QVERIFY2(w->isEnabled() == setup, qPrintable(w->objectName()));
            }
        };
        check(true, u"开始"_s, false, false, true);

        runner.seed(1);
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        // While the folder is opened the list and the settings are the batch's already.
        QVERIFY(!c.startButton->isEnabled());
        QVERIFY(!c.addButton->isEnabled());
        QVERIFY(settled(panel)); // the folder is opened off the window thread
        check(false, u"开始"_s, true, true, false);
        // The refused page fails at once; the second attempt waits for the pause.
        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::Pausing, 60000);
        check(false, u"开始"_s, true, true, false);
        const double firstPause = pauseShown(c.status->text());

        QTest::mouseClick(c.pauseButton, Qt::LeftButton);
        QCOMPARE(runner.phase(), BatchRunner::Phase::Paused);
        check(true, u"继续"_s, false, true, false);

        QTest::mouseClick(c.startButton, Qt::LeftButton); // 继续: the second attempt at once
        QTRY_COMPARE_WITH_TIMEOUT(runner.phase(), BatchRunner::Phase::Pausing, 60000);
        // The pauses spread around the 60 s set, each its own.
        const double secondPause = pauseShown(c.status->text());
        for (double pause : {firstPause, secondPause}) {
            QVERIFY2(pause >= 42 && pause <= 78, qPrintable(QString::number(pause)));
        }
        QVERIFY(firstPause != secondPause);
        check(false, u"开始"_s, true, true, false);
        QCOMPARE(column(c.rows, qv::ui::kStateColumn), (QStringList{u"失败"_s, u"等待"_s}));
        QVERIFY(!c.rows->text(0, qv::ui::kReasonColumn).isEmpty());
        QCOMPARE(c.counts->text().section(u" · "_s, 0, 2), u"完成 0 · 失败 1 · 剩余 1"_s);

        QTest::mouseClick(c.stopButton, Qt::LeftButton);
        QCOMPARE(runner.phase(), BatchRunner::Phase::Idle);
        check(true, u"开始"_s, false, false, true);
    }

    // 暂停 during a product: 继续 takes it back before the product ends.
    void pauseAskedDuringAProductCanBeTakenBack()
    {
        useProductHost(Host::Silent);
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        BatchRunner& runner = *shell.mainWindow().findChild<BatchRunner*>();
        const qv::ui::BatchControls& c = panel.window().controls();
        c.outputFolder->setText(out_);
        panel.addText(u"880000000001"_s);
        QVERIFY(settled(panel));
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QVERIFY(settled(panel)); // the folder is opened off the window thread
        QCOMPARE(runner.phase(), BatchRunner::Phase::Collecting);

        QTest::mouseClick(c.pauseButton, Qt::LeftButton);
        QCOMPARE(runner.phase(), BatchRunner::Phase::Collecting);
        QVERIFY(c.startButton->isEnabled());
        QCOMPARE(c.startButton->text(), u"继续"_s);
        QVERIFY(!c.pauseButton->isEnabled());
        QVERIFY(c.status->text().endsWith(u"（当前商品完成后暂停）"_s));

        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QVERIFY(!runner.pauseAsked());
        QCOMPARE(runner.phase(), BatchRunner::Phase::Collecting);
        QVERIFY(!c.startButton->isEnabled());
        QCOMPARE(c.startButton->text(), u"开始"_s);
        QVERIFY(c.pauseButton->isEnabled());
        QVERIFY(!c.status->text().contains(u"暂停"_s));
        runner.stop();
    }

    // Closing the window while a batch runs asks first: "no" keeps the window and the
    // batch, "yes" stops the batch, the product in progress waiting for the next start.
    void closingWhileRunningAsks()
    {
        useProductHost(Host::Silent);
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        BatchRunner& runner = *shell.mainWindow().findChild<BatchRunner*>();
        int asked = 0;
        bool answer = false;
        panel.setStopAsker([&] {
            ++asked;
            return answer;
        });
        panel.open();
        qv::ui::BatchWindow& window = panel.window();
        const qv::ui::BatchControls& c = window.controls();

        // Nothing running: the window closes without a question.
        QVERIFY(window.close());
        QCOMPARE(asked, 0);

        panel.open();
        c.outputFolder->setText(out_);
        panel.addText(u"880000000001"_s);
        QVERIFY(settled(panel));
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QVERIFY(settled(panel)); // the folder is opened off the window thread
        QVERIFY(runner.active());

        QVERIFY(!window.close());
        QCOMPARE(asked, 1);
        QVERIFY(window.isVisible());
        QVERIFY(runner.active());
        QCOMPARE(runner.phase(), BatchRunner::Phase::Collecting);

        answer = true;
        QVERIFY(window.close());
        QCOMPARE(asked, 2);
        QVERIFY(!window.isVisible());
        QCOMPARE(runner.phase(), BatchRunner::Phase::Idle);
        const auto products = runner.batch()->products();
        QCOMPARE(products.size(), std::size_t{1});
        QCOMPARE(products[0].state, qv::batch::ProductState::Waiting);
        QCOMPARE(products[0].attempts, 0);
    }

    // Closing the program in the middle of a product stops the batch there: the state file
    // has the product waiting for the next start, its attempt not counted, and its readable
    // copy is written.
    void closingTheProgramStopsTheBatch()
    {
        useProductHost(Host::Silent);
        qv::app::Shell shell(std::make_unique<qv::test::FakeBrowser>());
        shell.show();
        BatchPanel& panel = *shell.mainWindow().findChild<BatchPanel*>();
        BatchRunner& runner = *shell.mainWindow().findChild<BatchRunner*>();
        panel.open();
        const qv::ui::BatchControls& c = panel.window().controls();
        c.outputFolder->setText(out_);
        panel.addText(u"880000000001\n880000000002"_s);
        QVERIFY(settled(panel));
        QTest::mouseClick(c.startButton, Qt::LeftButton);
        QVERIFY(settled(panel)); // the folder is opened off the window thread
        QCOMPARE(runner.phase(), BatchRunner::Phase::Collecting);

        QVERIFY(shell.mainWindow().close());
        QCOMPARE(runner.phase(), BatchRunner::Phase::Idle);
        QVERIFY(runner.batch()->flush()); // the readable copy is written on the batch's worker
        const fs::path folder(out_.toStdU16String());
        QFile state(QString::fromStdU16String(qv::batch::batch_state_file(folder).u16string()));
        QVERIFY(state.open(QIODevice::ReadOnly));
        const auto products = qv::batch::parse_state_file(state.readAll().toStdString());
        QVERIFY(products.has_value());
        QCOMPARE(products->size(), std::size_t{2});
        for (const qv::batch::ProductRecord& p : *products) {
            QCOMPARE(p.state, qv::batch::ProductState::Waiting);
            QCOMPARE(p.attempts, 0);
        }
        QVERIFY2(!fs::exists(qv::batch::batch_summary_file(folder)), "no product finished: no summary row");
    }

    void timeLeftText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << u"约 0 秒"_s;
        QTest::newRow("below zero") << qint64(-5000) << u"约 0 秒"_s;
        QTest::newRow("part of a second counts whole") << qint64(1) << u"约 1 秒"_s;
        QTest::newRow("under a minute") << qint64(59000) << u"约 59 秒"_s;
        QTest::newRow("rounded up to a minute") << qint64(59001) << u"约 1 分 0 秒"_s;
        QTest::newRow("minutes and seconds") << qint64(125000) << u"约 2 分 5 秒"_s;
        QTest::newRow("just under an hour") << qint64(3599000) << u"约 59 分 59 秒"_s;
        QTest::newRow("an hour") << qint64(3600000) << u"约 1 小时 0 分"_s;
        QTest::newRow("hours and minutes, seconds dropped")
            << qint64(3600000 * 2 + 3 * 60000 + 59000) << u"约 2 小时 3 分"_s;
    }

    void timeLeftText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(qv::batch::time_left_text(std::chrono::milliseconds(ms)), text);
    }

private:
    enum class Host { Silent, Refusing };

    // Whether the panel applied what it reads off the window thread. The bound is wide:
    // the 100,000-line list takes seconds under the sanitizers on a busy machine, and
    // the wait ends as soon as the panel is done.
    static bool settled(const BatchPanel& panel)
    {
        return QTest::qWaitFor([&panel] { return !panel.reading(); }, 60000);
    }

    // Product pages go to a local port that never answers or refuses every connection.
    void useProductHost(Host host)
    {
        int port = 0;
        if (host == Host::Silent) {
            QVERIFY(silent_.listen(QHostAddress::LocalHost));
            port = silent_.serverPort();
        } else {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        qv::SiteHosts hosts;
        hosts.taobao_item = "127.0.0.1:" + std::to_string(port);
        hosts.tmall_item = hosts.taobao_item;
        hosts_.emplace(qv::changed_context(&qv::CoreContext::site_hosts, hosts));
    }

    std::unique_ptr<qv::test::TempConfigDir> data_;
    QString out_;
    QTcpServer silent_;
    std::optional<qv::ScopedCoreContext> hosts_;
};

QTEST_MAIN(TestBatchPanel)
#include "test_batch_panel.moc"
