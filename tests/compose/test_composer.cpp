// The "合成图片" button on the real main window: fitted photos, the animations in the
// save folder, the notices and the selection boxes.

#include "common/clock.h"
#include "common/context.h"
#include "common/gbk.h"
#include "compose/composer.h"
#include "tests/support/temp_data_dir.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QtEndian>
#include <optional>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Each read of the tick count moves on by 7 ms, so every save has its own name.
class SteppingClock final : public qv::Clock
{
public:
    qv::Date today() const override { return {2024, 3, 5}; }
    std::int64_t tick_count() const override { return next_ += 7; }

private:
    mutable std::int64_t next_ = 1000;
};

QString native(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

void savePhoto(const fs::path& p, int w, int h, const char* format)
{
    fs::create_directories(p.parent_path());
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(200, 60, 40));
    gradient.setColorAt(1, QColor(30, 90, 200));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), QColor(250, 240, 20));
    painter.end();
    QVERIFY(image.save(native(p), format));
}

struct Frame
{
    int delayMs;
    QSize size;
};

QList<Frame> framesOf(const QString& gif)
{
    QList<Frame> frames;
    QImageReader reader(gif, "gif");
    while (reader.canRead()) {
        const QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        frames.append({reader.nextImageDelay(), image.size()});
    }
    return frames;
}

} // namespace

class TestComposer final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        data_ = std::make_unique<qv::test::TempDataDir>();
        context_.emplace(qv::changed_context(&qv::CoreContext::clock, &clock_));
        main_ = std::make_unique<qv::ui::MainWindow>();
        qv::compose::install_composer(*main_);
        hook_ = std::make_unique<qv::ui::NoticeHook>();
        work_ = data_->drive_c() / "Quorvix";
        saveFolder_ = work_ / "合成图";
    }

    void cleanup()
    {
        hook_.reset();
        main_.reset();
        context_.reset();
        data_.reset();
    }

    void onlySecondPhoto()
    {
        saveCoupon();
        savePhoto(work_ / "原图" / "2.jpg", 640, 480, "JPEG");
        box(2)->setChecked(true);
        compose();

        const QStringList files = composites();
        QCOMPARE(files.size(), 1);
        QVERIFY(files[0].endsWith(u"2.jpg"_s));
        const auto frames = framesOf(native(saveFolder_) + u'/' + files[0]);
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].delayMs, 500);
        QCOMPARE(frames[1].delayMs, 300);
        QCOMPARE(frames[2].delayMs, 20000);
        QCOMPARE(hook_->notices().size(), 1);
        QCOMPARE(hook_->notices()[0].message, u"合成图片，保存在【 C:\\Quorvix\\合成图】文件夹"_s);
        QCOMPARE(hook_->notices()[0].timeoutMs, 0);
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(!box(n)->isChecked());
        }
        // The preview shows the coupon picture.
        QVERIFY(qv::ui::child<qv::ui::PictureBox>(main_.get(), "hcylt")->hasImage());
    }

    void allThreeInOrder()
    {
        saveCoupon();
        savePhoto(work_ / "原图" / "1.jpg", 800, 800, "JPEG");
        savePhoto(work_ / "原图" / "2.jpg", 300, 500, "PNG");
        savePhoto(work_ / "原图" / "3.jpg", 408, 480, "BMP");
        for (int n = 1; n <= 3; ++n) {
            box(n)->setChecked(true);
        }
        compose();

        QStringList files = composites();
        QCOMPARE(files.size(), 3);
        // Named by the tick count at each save, so sorting by the count gives 1, 2, 3.
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            return a.chopped(5).toLongLong() < b.chopped(5).toLongLong();
        });
        for (int n = 1; n <= 3; ++n) {
            QVERIFY2(files[n - 1].endsWith(QString::number(n) + u".jpg"_s), qPrintable(files.join(u' ')));
            const auto frames = framesOf(native(saveFolder_) + u'/' + files[n - 1]);
            QCOMPARE(frames.size(), 3);
            QCOMPARE(frames[0].delayMs, n == 1 ? 600 : 500);
        }
    }

    void photoIsFittedToTheCardAsA24BitBmp()
    {
        saveCoupon();
        const fs::path photo = work_ / "原图" / "1.jpg";
        savePhoto(photo, 800, 800, "JPEG");
        box(1)->setChecked(true);
        compose();

        QFile file(native(photo));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("BM"));
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 18), 408);
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 22), 480);
        // Stretched, not cropped: the yellow middle square now spans half the width and
        // half the height of the card.
        const QImage fitted = QImage::fromData(bytes);
        QCOMPARE(fitted.size(), QSize(408, 480));
        QVERIFY2(qAbs(qRed(fitted.pixel(204, 240)) - 250) < 12,
                 qPrintable(QColor(fitted.pixel(204, 240)).name()));
        QVERIFY(qBlue(fitted.pixel(110, 130)) < 60);
        QVERIFY(qBlue(fitted.pixel(95, 100)) > 60);
    }

    void saveFolderIsCreated()
    {
        saveCoupon();
        savePhoto(work_ / "原图" / "1.jpg", 100, 100, "PNG");
        const fs::path folder = data_->path() / "new" / "deeper";
        qv::ui::child<QLineEdit>(main_.get(), "bclj")->setText(native(folder));
        box(1)->setChecked(true);
        compose();
        QCOMPARE(QDir(native(folder)).entryList(QDir::Files).size(), 1);
    }

    void noCouponPicture()
    {
        savePhoto(work_ / "原图" / "1.jpg", 100, 100, "PNG");
        box(1)->setChecked(true);
        compose();
        QCOMPARE(hook_->notices().size(), 1);
        QCOMPARE(hook_->notices()[0].message, u"请先保存，优惠券图片，再合成图片"_s);
        QVERIFY(box(1)->isChecked());
        QVERIFY(!qv::ui::child<qv::ui::PictureBox>(main_.get(), "hcylt")->hasImage());
        QVERIFY(composites().isEmpty());
    }

    void nothingSelected()
    {
        saveCoupon();
        savePhoto(work_ / "原图" / "1.jpg", 100, 100, "PNG");
        compose();
        QCOMPARE(hook_->notices().size(), 1);
        QCOMPARE(hook_->notices()[0].message, u"请先选择左侧采集图片再进行合成！"_s);
        QVERIFY(qv::ui::child<qv::ui::PictureBox>(main_.get(), "hcylt")->hasImage());
        QVERIFY(composites().isEmpty());
    }

    void missingAndBrokenPhotosAreSkipped()
    {
        saveCoupon();
        fs::create_directories(work_ / "原图");
        std::ofstream(work_ / "原图" / "2.jpg") << "not a picture";
        savePhoto(work_ / "原图" / "3.jpg", 100, 100, "PNG");
        for (int n = 1; n <= 3; ++n) {
            box(n)->setChecked(true);
        }
        compose();
        // Photo 1 is missing and photo 2 undecodable: only photo 3 makes an animation.
        const QStringList files = composites();
        QCOMPARE(files.size(), 1);
        QVERIFY(files[0].endsWith(u"3.jpg"_s));
        QCOMPARE(hook_->notices().size(), 1);
        QVERIFY(hook_->notices()[0].message.startsWith(u"合成图片，保存在【 "_s));
    }

    void clickingAPhotoTogglesItsBox()
    {
        auto* photo = qv::ui::child<qv::ui::PictureBox>(main_.get(), "tp1");
        QTest::mouseClick(photo, Qt::LeftButton, {}, QPoint(70, 90));
        QVERIFY(box(1)->isChecked());
        QTest::mouseClick(photo, Qt::LeftButton, {}, QPoint(70, 90));
        QVERIFY(!box(1)->isChecked());
        QVERIFY(!box(2)->isChecked());
    }

private:
    QCheckBox* box(int n)
    {
        return qv::ui::child<QCheckBox>(main_.get(), ("xztp" + std::to_string(n)).c_str());
    }

    void compose() { qv::ui::child<QPushButton>(main_.get(), "sctp")->click(); }

    void saveCoupon()
    {
        fs::create_directories(work_);
        QImage card(408, 480, QImage::Format_RGB32);
        card.fill(QColor(220, 30, 40));
        QVERIFY(card.save(native(work_ / "优惠券.jpg"), "BMP"));
    }

    QStringList composites() const { return QDir(native(saveFolder_)).entryList(QDir::Files, QDir::Name); }

    SteppingClock clock_;
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::test::TempDataDir> data_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::NoticeHook> hook_;
    fs::path work_;
    fs::path saveFolder_;
};

QTEST_MAIN(TestComposer)
#include "test_composer.moc"
