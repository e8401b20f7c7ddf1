// The picture tab's other buttons on the real main window, with the desktop's dialogs
// and file manager answered by the test.

#include "common/gbk.h"
#include "compose/composer.h"
#include "compose/desktop.h"
#include "compose/picture_tab.h"
#include "tests/support/mouse_drag.h"
#include "tests/support/temp_data_dir.h"
#include "ui/controls.h"
#include "ui/drag_out.h"
#include "ui/file_jobs.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;
using qv::ui::child;

namespace {

// Stands in for the desktop's dialogs and file manager. Each chooser returns the answer the test
// has set, and an empty answer acts as a cancelled dialog. The fake also records what it was asked
// so the test can check it.
class FakeDesktop final : public qv::compose::Desktop
{
public:
    // What chooseFolder returns. It is reset to empty by init, so a test that sets nothing sees a
    // cancelled dialog.
    QString folderAnswer;
    QString pictureAnswer;
    // The start folder passed to the most recent chooseFolder call, kept so the test can check
    // where the dialog opened.
    QString startSeen;
    // Every folder passed to openFolder, in call order. Because openFolder always reports success,
    // the failure notices tested below come from checks made before it is called.
    QStringList opened;

    QString chooseFolder(QWidget*, const QString& start) override
    {
        startSeen = start;
        return folderAnswer;
    }
    QString choosePicture(QWidget*) override { return pictureAnswer; }
    bool openFolder(const QString& folder) override
    {
        opened.append(folder);
        return true;
    }
};

} // namespace

class TestPictureTab final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data_ = std::make_unique<qv::test::TempDataDir>();
        // Assigning a new FakeDesktop clears the answers and records left by the previous test.
        // The picture tab holds desktop_ itself, so the member is reused rather than replaced.
        desktop_ = FakeDesktop();
        main_ = std::make_unique<qv::ui::MainWindow>();
        // The composer is installed before the picture tab, which is then handed desktop_. The tab
        // reference is kept so tests can spy on its signals.
        qv::compose::install_composer(*main_);
        tab_ = &qv::compose::install_picture_tab(*main_, desktop_);
    }

    void cleanup()
    {
        // The window is destroyed first, while its temporary data folder still exists.
        main_.reset();
        data_.reset();
    }

    void changeSaveFolder()
    {
        // A picked folder is written into bclj as returned. The dialog was opened at the save
        // folder's location inside the temporary drive_c, not at the text shown in the box.
        auto* box = child<QLineEdit>(main_.get(), "bclj");
        desktop_.folderAnswer = u"/home/me/合成图"_s;
        click("ghbclj");
        QCOMPARE(box->text(), u"/home/me/合成图"_s);
        // The dialog opened where the save folder is on this machine.
        QVERIFY(desktop_.startSeen.endsWith(u"drives/c/Quorvix/合成图"_s));

        // An empty answer counts as a cancel: bclj keeps the folder chosen before.
        desktop_.folderAnswer.clear(); // cancelled
        click("ghbclj");
        QCOMPARE(box->text(), u"/home/me/合成图"_s);
    }

    void folderNameGbkCannotSpellIsRefused()
    {
        auto* box = child<QLineEdit>(main_.get(), "bclj");
        auto hook = qv::ui::NoticeHook::install();
        // The emoji cannot be written in GBK, so the path is refused. The box keeps its default,
        // and exactly one notice tells the user.
        desktop_.folderAnswer = u"/home/me/相册\U0001F600"_s;
        click("ghbclj");
        QCOMPARE(box->text(), u"C:\\Quorvix\\合成图"_s);
        QCOMPARE(hook.notices().size(), 1);
    }

    void selectAllThenNone()
    {
        child<QCheckBox>(main_.get(), "xztp2")->setChecked(true);
        // With only xztp2 ticked beforehand, the first click on qxtp ticks all three boxes.
        click("qxtp");
        for (const char* name : {"xztp1", "xztp2", "xztp3"}) {
            QVERIFY(child<QCheckBox>(main_.get(), name)->isChecked());
        }
        // When all three boxes are ticked, the same button unticks every one of them.
        click("qxtp");
        for (const char* name : {"xztp1", "xztp2", "xztp3"}) {
            QVERIFY(!child<QCheckBox>(main_.get(), name)->isChecked());
        }
    }

    void openPhotoFolder()
    {
        // Clicking qxtp1 passes the photo folder under the temporary drive_c to the desktop
        // exactly once, and the folder exists on disk after the click.
        click("qxtp1");
        QCOMPARE(desktop_.opened.size(), 1);
        const QString folder = QString::fromStdString((data_->drive_c() / "Quorvix" / "原图").string());
        QVERIFY2(desktop_.opened[0].startsWith(folder), qPrintable(desktop_.opened[0]));
        QVERIFY(QDir(folder).exists());
    }

    void hiddenPictureReplacesTheCouponFrame()
    {
        const QString own = QString::fromStdString((data_->path() / "own.png").string());
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(own, "PNG"));
        desktop_.pictureAnswer = own;

        auto* box = child<QCheckBox>(main_.get(), "yyct");
        // Waits for hiddenPictureShown. The check on yyct below only holds once the chosen picture
        // has been read in.
        QVERIFY(tickHiddenPicture());
        QVERIFY(box->isChecked());
        const QString copy = QString::fromStdString((data_->drive_c() / "Quorvix" / "隐藏图.jpg").string());
        QVERIFY(QFile::exists(copy));
        // The work copy holds the chosen picture's pixels: the blue fill can be read back at (5,
        // 5).
        QCOMPARE(QImage(copy).pixelColor(5, 5), QColor(Qt::blue));

        // With the box ticked, composing needs no saved coupon card: the own picture
        // ends the animation.
        auto hook = qv::ui::NoticeHook::install();
        QImage photo(100, 100, QImage::Format_RGB32);
        photo.fill(Qt::green);
        // A single photo, 1.jpg, is placed in the photo folder and only xztp1 is ticked, so
        // composing makes exactly one file.
        QDir().mkpath(QString::fromStdString((data_->drive_c() / "Quorvix" / "原图").string()));
        QVERIFY(photo.save(QString::fromStdString((data_->drive_c() / "Quorvix" / "原图" / "1.jpg").string()),
                           "PNG"));
        child<QCheckBox>(main_.get(), "xztp1")->setChecked(true);
        // No coupon card has been saved in this test, so the animation can only end with the
        // hidden picture that was ticked above.
        click("sctp");
        // The animation is made on the composer's worker; the notice ends the click.
        QTRY_COMPARE_WITH_TIMEOUT(hook.notices().size(), 1, 30000);
        QVERIFY(hook.notices()[0].message.startsWith(u"合成图片，保存在【 "_s));
        const QDir out(QString::fromStdString((data_->drive_c() / "Quorvix" / "合成图").string()));
        // Exactly one composite is written to the save folder for the one ticked photo.
        QCOMPARE(out.entryList(QDir::Files).size(), 1);
    }

    void hiddenPictureCancelledOrUnusable()
    {
        auto* box = child<QCheckBox>(main_.get(), "yyct");
        // desktop_.pictureAnswer is still empty from init, so this click acts as a cancelled
        // dialog and yyct stays unticked.
        box->click(); // the dialog is cancelled
        QVERIFY(!box->isChecked());

        const QString junk = QString::fromStdString((data_->path() / "junk.jpg").string());
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has a picture name but text content, so decoding fails on the worker and a
        // notice follows.
        f.write("not a picture");
        f.close();
        desktop_.pictureAnswer = junk;
        auto hook = qv::ui::NoticeHook::install();
        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(hook.notices().size(), 1, 30000);
        QCOMPARE(hook.notices()[0].message, u"所选文件不是可用的图片，请重新选择！"_s);
        // A picture that cannot be used leaves no work copy behind.
        QVERIFY(!box->isChecked());
        QVERIFY(
            !QFile::exists(QString::fromStdString((data_->drive_c() / "Quorvix" / "隐藏图.jpg").string())));
    }

    // The last click's composites go onto the clipboard one by one, or out by a drag of
    // the same buttons, as their files (the animation survives), their GIF bytes and
    // their first frames.
    void compositesGoOutAsFilesAndPictures_data()
    {
        QTest::addColumn<bool>("dragged");
        QTest::newRow("copied by a click") << false;
        QTest::newRow("dragged out of the button") << true;
    }
    void compositesGoOutAsFilesAndPictures()
    {
        QFETCH(bool, dragged);
        const QString own = QString::fromStdString((data_->path() / "own.png").string());
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(own, "PNG"));
        desktop_.pictureAnswer = own;
        QVERIFY(tickHiddenPicture());
        const QString photos = QString::fromStdString((data_->drive_c() / "Quorvix" / "原图").string());
        QDir().mkpath(photos);
        // Photos 1 and 3 are made green and red, and only their boxes are ticked. Photo 2 is left
        // out, so its copy button stays disabled.
        for (int n : {1, 3}) {
            QImage photo(100, 100, QImage::Format_RGB32);
            photo.fill(n == 1 ? Qt::green : Qt::red);
            QVERIFY(photo.save(photos + u"/%1.jpg"_s.arg(n), "PNG"));
            child<QCheckBox>(main_.get(), n == 1 ? "xztp1" : "xztp3")->setChecked(true);
        }
        const char* const copies[] = {"fzhct1", "fzhct2", "fzhct3"};
        for (const char* name : copies) {
            // Before any composing, none of the three copy buttons can be used.
            QVERIFY(!child<QPushButton>(main_.get(), name)->isEnabled());
        }
        auto hook = qv::ui::NoticeHook::install();
        click("sctp");
        QTRY_COMPARE_WITH_TIMEOUT(hook.notices().size(), 1, 30000);
        // After composing, only the buttons whose photos were ticked become enabled.
        QVERIFY(child<QPushButton>(main_.get(), "fzhct1")->isEnabled());
        QVERIFY(!child<QPushButton>(main_.get(), "fzhct2")->isEnabled()); // photo 2 was not ticked
        QVERIFY(child<QPushButton>(main_.get(), "fzhct3")->isEnabled());

        const QDir out(QString::fromStdString((data_->drive_c() / "Quorvix" / "合成图").string()));
        for (const auto& [button, colour] :
             {std::pair{"fzhct1", QColor(Qt::green)}, {"fzhct3", QColor(Qt::red)}}) {
            // The clipboard is cleared for each button, so urls left over from the previous button
            // cannot satisfy the checks below.
            QApplication::clipboard()->clear();
            std::unique_ptr<QMimeData> draggedData;
            if (dragged) {
                // The drag hook receives the drag's data instead of starting a system drag, and
                // the lambda keeps it in draggedData.
                auto drags = qv::ui::DragHook::install(
                    [&draggedData](std::unique_ptr<QMimeData> d) { draggedData = std::move(d); });
                auto* source = child<QPushButton>(main_.get(), button);
                // The composites are read for drags off the window thread: until then a
                // drag gives nothing.
                QTRY_VERIFY_WITH_TIMEOUT(
                    (qv::test::mouse_drag(source, source->rect().center(), QPoint(40, 0)),
                     draggedData != nullptr),
                    30000);
                // After the drag the button must not be left pressed.
                QVERIFY(!source->isDown());
            } else {
                QSignalSpy copied(tab_, &qv::compose::PictureTab::compositeCopied);
                click(button);
                // The file is read and decoded on the file worker, never inside the click.
                const QMimeData* before = QApplication::clipboard()->mimeData();
                // Straight after the click the clipboard holds no file urls yet. This shows the
                // copy is not made inside the click.
                QVERIFY(before == nullptr || before->urls().isEmpty());
                QVERIFY(copied.wait(30000));
                // The last file job ran on a thread other than the test's own.
                QVERIFY(qv::ui::file_jobs(*main_).lastJobThread() != std::this_thread::get_id());
            }
            const QMimeData* data = dragged ? draggedData.get() : QApplication::clipboard()->mimeData();
            QVERIFY(data != nullptr);
            QCOMPARE(data->urls().size(), 1);
            const QString file = data->urls()[0].toLocalFile();
            // Each shared url points at a file in the save folder.
            QCOMPARE(QFileInfo(file).absolutePath(), out.absolutePath());
            QFile composite(file);
            QVERIFY(composite.open(QIODevice::ReadOnly));
            const QByteArray bytes = composite.readAll();
            // The file must be an animated GIF, and the image/gif entry must hold its exact bytes,
            // not a re-encoding.
            QVERIFY(bytes.startsWith("GIF89a"));
            QCOMPARE(data->data(u"image/gif"_s), bytes);
            // The first frame is the fitted photo.
            const QImage first = qvariant_cast<QImage>(data->imageData());
            QVERIFY(!first.isNull());
            // The centre of the first frame is compared with the photo's fill colour, allowing up
            // to 16 of difference per channel in red and green.
            const QColor centre = first.pixelColor(first.width() / 2, first.height() / 2);
            QVERIFY2(qAbs(centre.red() - colour.red()) < 16 && qAbs(centre.green() - colour.green()) < 16,
                     qPrintable(centre.name()));
        }
        // Copying and dragging add no notices: the only notice is the one from composing.
        QCOMPARE(hook.notices().size(), 1);

        click("dkwjj");
        // dkwjj opens the save folder once, passed with native separators.
        QCOMPARE(desktop_.opened, QStringList{QDir::toNativeSeparators(out.absolutePath())});
    }

    // A camera's 12-megapixel photo: the copy in the work folder is the file's own bytes,
    // and the preview holds it decoded at the preview's size, not at twelve megapixels.
    void largeHiddenPictureIsCopiedWholeAndShownSmall()
    {
        const QString own = QString::fromStdString((data_->path() / "camera.jpg").string());
        // A 4000 x 3000 picture has the 4:3 proportions that the check on the preview relies on.
        QImage picture(4000, 3000, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        QVERIFY(picture.save(own, "JPEG", 90));
        desktop_.pictureAnswer = own;
        auto* box = child<QCheckBox>(main_.get(), "yyct");
        QSignalSpy shown(tab_, &qv::compose::PictureTab::hiddenPictureShown);
        // The click only starts the job. hiddenPictureShown arrives later, from outside the click.
        box->click();
        // Read, decoded and copied on the file worker: nothing of it inside the click.
        QVERIFY(shown.isEmpty());
        // Until the job finishes, the preview holds no picture bytes.
        QVERIFY(child<qv::ui::PictureBox>(main_.get(), "hcylt")->picture().isEmpty());
        QVERIFY(shown.wait(30000));
        QVERIFY(box->isChecked());
        QVERIFY(qv::ui::file_jobs(*main_).lastJobThread() != std::this_thread::get_id());

        QFile chosen(own);
        QVERIFY(chosen.open(QIODevice::ReadOnly));
        const QByteArray bytes = chosen.readAll();
        QFile copy(QString::fromStdString((data_->drive_c() / "Quorvix" / "隐藏图.jpg").string()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
        auto* preview = child<qv::ui::PictureBox>(main_.get(), "hcylt");
        // The preview keeps the original file bytes, while its decoded image is sized to fit the
        // widget.
        QCOMPARE(preview->picture(), bytes);
        const QImage image = preview->image();
        QVERIFY2(image.width() <= preview->width() && image.height() <= preview->height(),
                 qPrintable(u"%1x%2"_s.arg(image.width()).arg(image.height())));
        // The 4:3 shape holds to within 4. For example, 400 x 300 gives 400 * 3 - 300 * 4 = 0, and
        // 401 x 300 gives 3.
        QVERIFY(qAbs(image.width() * 3 - image.height() * 4) <= 4); // the proportions kept
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY2(qAbs(centre.red() - 200) < 8 && qAbs(centre.green() - 40) < 8, qPrintable(centre.name()));
    }

    // The work folder's name is taken by a file: the copy cannot be written, the user
    // hears it and the box goes back to unticked.
    void hiddenPictureThatCannotBeKeptIsTold()
    {
        const QString own = QString::fromStdString((data_->path() / "own.png").string());
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(own, "PNG"));
        desktop_.pictureAnswer = own;
        // drive_c is created first so that a plain file named Quorvix can be put in it. That file
        // then stops the work folder from being created.
        QDir().mkpath(QString::fromStdString(data_->drive_c().string()));
        QFile blocker(QString::fromStdString((data_->drive_c() / "Quorvix").string()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto hook = qv::ui::NoticeHook::install();
        auto* box = child<QCheckBox>(main_.get(), "yyct");
        box->click();
        QTRY_COMPARE_WITH_TIMEOUT(hook.notices().size(), 1, 30000);
        QCOMPARE(hook.notices()[0].message, u"隐藏图保存失败，请检查文件夹权限！"_s);
        // When the copy fails, yyct goes back to unticked and the preview stays empty.
        QVERIFY(!box->isChecked());
        QVERIFY(child<qv::ui::PictureBox>(main_.get(), "hcylt")->picture().isEmpty());
    }

    // A composite removed after it was made: the button says so and the clipboard keeps
    // what it held.
    void compositeThatCannotBeReadIsTold()
    {
        const QString photos = QString::fromStdString((data_->drive_c() / "Quorvix" / "原图").string());
        QDir().mkpath(photos);
        QImage photo(100, 100, QImage::Format_RGB32);
        photo.fill(Qt::green);
        QVERIFY(photo.save(photos + u"/1.jpg"_s, "PNG"));
        child<QCheckBox>(main_.get(), "xztp1")->setChecked(true);
        desktop_.pictureAnswer = QString::fromStdString((data_->path() / "own.png").string());
        QImage own(60, 40, QImage::Format_RGB32);
        own.fill(Qt::blue);
        QVERIFY(own.save(desktop_.pictureAnswer, "PNG"));
        QVERIFY(tickHiddenPicture());
        auto hook = qv::ui::NoticeHook::install();
        click("sctp");
        QTRY_COMPARE_WITH_TIMEOUT(hook.notices().size(), 1, 30000);
        const QDir out(QString::fromStdString((data_->drive_c() / "Quorvix" / "合成图").string()));
        const QStringList made = out.entryList(QDir::Files);
        QCOMPARE(made.size(), 1);
        // The only composite is deleted after it was made, so the copy button still points to a
        // file that is gone.
        QVERIFY(QFile::remove(out.filePath(made[0])));

        // The text set here must still be on the clipboard after the failed copy.
        QApplication::clipboard()->setText(u"before"_s);
        click("fzhct1");
        QTRY_COMPARE_WITH_TIMEOUT(hook.notices().size(), 2, 30000);
        // The second notice, for the unreadable file, is the one checked here.
        QCOMPARE(hook.notices()[1].message, u"合成图片1无法读取，请重新合成！"_s);
        QCOMPARE(QApplication::clipboard()->text(), u"before"_s);
    }

    void openSaveFolderThatIsMissing()
    {
        auto hook = qv::ui::NoticeHook::install();
        // The path is set straight into bclj and does not go through the folder dialog or the GBK
        // check.
        child<QLineEdit>(main_.get(), "bclj")->setText(u"C:\\Quorvix\\没有"_s);
        click("dkwjj");
        // For a path that does not exist, the desktop is never asked to open anything, and a
        // notice is shown instead.
        QVERIFY(desktop_.opened.isEmpty());
        QCOMPARE(hook.notices().size(), 1);
        QCOMPARE(hook.notices()[0].message, u"保存路径不存在，请先合成图片或更换路径！"_s);
    }

private:
    // Clicks the named QPushButton on the main window. child is what finds it by that name.
    void click(const char* name) { child<QPushButton>(main_.get(), name)->click(); }

    // Ticks 隐藏图 with the desktop's answer and waits until the picture is in.
    bool tickHiddenPicture()
    {
        QSignalSpy shown(tab_, &qv::compose::PictureTab::hiddenPictureShown);
        child<QCheckBox>(main_.get(), "yyct")->click();
        // Returns false if hiddenPictureShown does not arrive within 30 seconds.
        return shown.wait(30000);
    }

    // Declared before main_. Members are destroyed in reverse order, so the window that holds
    // desktop_ goes first.
    FakeDesktop desktop_;
    qv::compose::PictureTab* tab_ = nullptr;
    std::unique_ptr<qv::test::TempDataDir> data_;
    std::unique_ptr<qv::ui::MainWindow> main_;
};

QTEST_MAIN(TestPictureTab)
#include "test_picture_tab.moc"
