// The "合成图片" button on the real main window: fitted photos, the animations in the
// save folder, the notices and the selection boxes.

#include "common/clock.h"
#include "common/context.h"
#include "common/files.h"
#include "common/gbk.h"
#include "compose/card_fit.h"
#include "compose/composer.h"
#include "compose/picture_load.h"
#include "gifanim/gif_maker.h"
#include "tests/compose/canvas_reference.h"
#include "tests/gifanim/picture_checks.h"
#include "tests/support/temp_data_dir.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <optional>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Each read of the tick count moves on by 7 ms, so every save has its own name. Read
// on the composer's worker.
class SteppingClock final : public qv::Clock
{
public:
    qv::Date today() const override { return {2024, 3, 5}; }
    // The increment and the read are one atomic step, so two reads never return the same value;
    // the first call returns 1007, the next 1014.
    std::int64_t tick_count() const override { return next_ += 7; }

private:
    // Starts at 1000; mutable because the Clock interface declares tick_count const.
    mutable std::atomic<std::int64_t> next_ = 1000;
};

// The paths here hold Chinese folder names such as 原图, and QString::fromStdString reads the narrow
// string as UTF-8.
QString native(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// Writes a w x h test photo: a diagonal gradient from red-orange to blue, with a yellow rectangle
// from (w/4, h/4) of size w/2 x h/2, so a stretch can be checked by where the yellow lands.
// Missing parent folders are created first. A failing QVERIFY returns from this helper only: the
// test is marked failed, but the caller goes on.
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
    // The painter must end before the save, so that all of the drawing is in the image.
    painter.end();
    QVERIFY(image.save(native(p), format));
}

// Lanczos-3 written out plainly, in doubles, for checking the stretch against: each
// target pixel's centre mapped back onto the source, the kernel widened by the
// shrink, the weights cut at the edges and normalised.
std::vector<double> lanczosWeights(double widen, int first, int last, double centre)
{
    std::vector<double> weights;
    double total = 0;
    for (int j = first; j <= last; ++j) {
        // Distance of source pixel j's centre (j + 0.5) from the mapped centre, in kernel units.
        // When shrinking, widen > 1 spreads the kernel over more source pixels, which is the
        // prefilter.
        const double x = std::abs((j + 0.5 - centre) / widen);
        // Lanczos-3 is sinc(x)·sinc(x/3) = 3 sin(πx) sin(πx/3) / (π²x²). At x = 0 its limit 1 is
        // taken directly, which avoids a division by zero, and from 3 on it is zero.
        const double w = x < 1e-12 ? 1.0
                         : x >= 3  ? 0.0
                                   : 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
        weights.push_back(w);
        total += w;
    }
    // Dividing by the total of the kept weights makes them sum to 1, so a flat area keeps its
    // value even where the window is cut short at an edge.
    for (double& w : weights) {
        w /= total;
    }
    return weights;
}

// Separable resize to width x height. The horizontal pass writes unrounded doubles into `across`
// (source-height rows of `width` pixels), then the vertical pass reads them and rounds once to
// 0..255. The reference therefore has no intermediate 8-bit rounding. Alpha is dropped by the
// RGB32 conversion.
QImage lanczosStretch(const QImage& picture, int width, int height)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    // One-dimensional pass that maps `from` samples to `to` along one axis, for each of `lines`
    // lines. It reads through sample(line, j, c) and writes through put(line, i, sum), so the same
    // code serves both axes with the coordinates swapped.
    const auto stretch = [](int from, int to, auto sample, auto put, int lines) {
        const double scale = double(from) / to;
        const double widen = std::max(scale, 1.0);
        for (int i = 0; i < to; ++i) {
            // scale is source pixels per target pixel, and widen stays 1 when enlarging. Example:
            // 800 to 408 gives scale ≈ 1.96, so target pixel 0 is centred at 0.98 and reads source
            // pixels 0 to ceil(0.98 + 5.88) = 7.
            const double centre = (i + 0.5) * scale;
            // The window is clamped to the source, and lanczosWeights renormalises whatever is
            // left of it.
            const int first = std::max(0, int(std::floor(centre - 3 * widen)));
            const int last = std::min(from - 1, int(std::ceil(centre + 3 * widen)));
            const std::vector<double> w = lanczosWeights(widen, first, last, centre);
            for (int line = 0; line < lines; ++line) {
                double sum[3] = {0, 0, 0};
                for (int j = first; j <= last; ++j) {
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += w[std::size_t(j - first)] * sample(line, j, c);
                    }
                }
                put(line, i, sum);
            }
        }
    };
    // Across first, into doubles; then down.
    std::vector<double> across(std::size_t(source.height()) * width * 3);
    stretch(
        source.width(), width,
        [&](int y, int x, int c) {
            // RGB32 stores one 32-bit QRgb per pixel, so this is pixel x of row y.
            const QRgb p = reinterpret_cast<const QRgb*>(source.constScanLine(y))[x];
            return double(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
        },
        [&](int y, int x, const double* sum) {
            // Three doubles per target pixel, in R, G, B order, in rows of `width` pixels.
            std::copy_n(sum, 3, across.begin() + (std::ptrdiff_t(y) * width + x) * 3);
        },
        source.height());
    QImage out(width, height, QImage::Format_RGB32);
    stretch(
        source.height(), height,
        [&](int x, int y, int c) { return across[(std::size_t(y) * width + x) * 3 + c]; },
        [&](int x, int y, const double* sum) {
            // Rounds to the nearest integer and clamps, since the Lanczos lobes can overshoot
            // below 0 or above 255 at sharp edges.
            const auto byte = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
            out.setPixel(x, y, qRgb(byte(sum[0]), byte(sum[1]), byte(sum[2])));
        },
        width);
    return out;
}

// A photo with fine detail: the test photo's gradients and noise under a tangle of
// thin lines, as grass, hair or fabric give.
QImage detailedPhoto(QSize size)
{
    // Fixed seeds (11 for the base photo, 7 for the lines) make every run draw the same picture,
    // so the PSNR floors stay stable.
    QImage photo = qv::gif::test::make_photo(size.width(), size.height(), 11);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 400; ++i) {
        // Each line has a random hue, saturation 0.6 and a random value, is one pixel wide, and
        // runs from a random point by up to half the photo's size each way.
        painter.setPen(QPen(QColor::fromHsvF(float(unit(rng)), 0.6f, float(unit(rng))), 1.0));
        const QPointF from(unit(rng) * size.width(), unit(rng) * size.height());
        painter.drawLine(from,
                         from + QPointF((unit(rng) - 0.5) * size.width(), (unit(rng) - 0.5) * size.height()));
    }
    return photo;
}

// Peak signal-to-noise ratio in dB over the R, G and B samples of two images of the same size.
// Alpha is ignored by the RGB32 conversion.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r);
            const QRgb q = y.pixel(c, r);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += double(d) * d;
            }
        }
    }
    // Mean squared error per channel sample. Identical images give 0, which is reported as 99 dB
    // instead of infinity. Example: an error of 1 in every sample gives 10·log10(65025) ≈ 48.1 dB.
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// One decoded GIF frame: its delay as Qt's reader reports it, in milliseconds, and its size.
struct Frame
{
    int delayMs;
    QSize size;
};

// Reading stops at the first frame that does not decode, so a damaged file gives fewer frames
// instead of an error. A missing or non-GIF file gives an empty list, since canRead is then false.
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

// Each test gets a fresh main window with the composer installed, a temporary data directory
// standing in for drive C, and the stepping clock. Notices are captured by the hook instead of
// being shown.
class TestComposer final : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test. The context with the stepping clock is installed before
    // the window is built, so everything the window builds runs under that clock. work_ is
    // C:\Quorvix on the temporary drive, and 合成图 under it is the save folder that the notices
    // name.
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

    // Tears down in the reverse order of init. The hook and the window go before the context they
    // were built under, and the temporary directory goes last, once nothing uses its files.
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
        // GIF delays are in hundredths of a second, so 50, 30 and 2000 read back as 500, 300 and
        // 20000 ms. Photo 1 alone starts at 600 (60 cs).
        QCOMPARE(frames[0].delayMs, 500);
        QCOMPARE(frames[1].delayMs, 300);
        QCOMPARE(frames[2].delayMs, 20000);
        QCOMPARE(hook_->notices().size(), 1);
        // The notice writes the folder as the Windows path C:\Quorvix\合成图, although the files live
        // under the temporary drive_c directory.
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
            // chopped(5) drops the photo digit and ".jpg", leaving the tick number: a name such as
            // 10141.jpg gives 1014. Comparing numbers instead of text keeps the order right even
            // if the counts differ in length.
            return a.chopped(5).toLongLong() < b.chopped(5).toLongLong();
        });
        for (int n = 1; n <= 3; ++n) {
            QVERIFY2(files[n - 1].endsWith(QString::number(n) + u".jpg"_s), qPrintable(files.join(u' ')));
            const auto frames = framesOf(native(saveFolder_) + u'/' + files[n - 1]);
            QCOMPARE(frames.size(), 3);
            // Only photo 1's first frame lasts 600 ms; the others start at 500.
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

        // The click writes the fitted photo back over 原图/1.jpg as a BMP, whatever the file's
        // extension.
        QFile file(native(photo));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("BM"));
        // BMP header fields: the width is at offset 18 and the height at 22 (both 32-bit
        // little-endian), and the bits per pixel at 28.
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 18), 408);
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 22), 480);
        // Stretched, not cropped: the yellow middle square now spans half the width and
        // half the height of the card.
        const QImage fitted = QImage::fromData(bytes);
        QCOMPARE(fitted.size(), QSize(408, 480));
        // The yellow square (250, 240, 20) is centred in the 800x800 photo, so after the stretch
        // to 408x480 the card's centre (204, 240) is yellow. The tolerance of 12 on red allows for
        // the JPEG loss.
        QVERIFY2(qAbs(qRed(fitted.pixel(204, 240)) - 250) < 12,
                 qPrintable(QColor(fitted.pixel(204, 240)).name()));
        // The square now spans x 102..306 and y 120..360 (800 × 0.51 across, × 0.6 down). (110,
        // 130) lies just inside it, so blue is low; (95, 100) is outside it, on the gradient,
        // where blue is higher.
        QVERIFY(qBlue(fitted.pixel(110, 130)) < 60);
        QVERIFY(qBlue(fitted.pixel(95, 100)) > 60);
    }

    // The finest detail a photo can hold, drawn at a little under half its size. A
    // stretch without a prefilter samples it and shows beats of stripes and squares;
    // at exactly half a bilinear one would average two by two by luck.
    void checkerboardAtHalfSizeIsFlatGrey()
    {
        saveCoupon();
        const fs::path photo = work_ / "原图" / "1.jpg";
        fs::create_directories(photo.parent_path());
        // 850x1000 shrinks to 408x480 by 0.48 both ways. A one-pixel checkerboard averages to
        // 127.5, so every channel must land within 124..131.
        QImage board(850, 1000, QImage::Format_RGB32);
        for (int y = 0; y < board.height(); ++y) {
            for (int x = 0; x < board.width(); ++x) {
                board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        }
        QVERIFY(board.save(native(photo), "PNG"));
        box(1)->setChecked(true);
        compose();

        const QImage fitted(native(photo), "BMP");
        QCOMPARE(fitted.size(), QSize(408, 480));
        int lowest = 255;
        int highest = 0;
        for (int y = 0; y < fitted.height(); ++y) {
            for (int x = 0; x < fitted.width(); ++x) {
                const QRgb p = fitted.pixel(x, y);
                lowest = std::min({lowest, qRed(p), qGreen(p), qBlue(p)});
                highest = std::max({highest, qRed(p), qGreen(p), qBlue(p)});
            }
        }
        QVERIFY2(lowest >= 124 && highest <= 131,
                 qPrintable(u"grey from %1 to %2"_s.arg(lowest).arg(highest)));
    }

    void fittedPhotoIsALanczosStretch_data()
    {
        QTest::addColumn<QSize>("size");
        // floor is the least PSNR, in dB, that the click's fit must reach against the reference.
        QTest::addColumn<double>("floor");
        // Decoded whole: only rounding stands between the two.
        QTest::newRow("photo under twice the card") << QSize(1200, 900) << 50.0;
        // Decoded at a reduced scale by libjpeg first: its shrink differs a little
        // from the filter's, but stays far above what a bilinear stretch reaches.
        QTest::newRow("large photo decoded at a reduced scale") << QSize(2448, 2880) << 45.0;
    }

    // A real-looking photo (gradients, soft shapes, sensor noise) through the click,
    // against a Lanczos-3 stretch of the whole decoded photo computed here.
    void fittedPhotoIsALanczosStretch()
    {
        QFETCH(QSize, size);
        QFETCH(double, floor);
        saveCoupon();
        const fs::path photo = work_ / "原图" / "1.jpg";
        fs::create_directories(photo.parent_path());
        QVERIFY(detailedPhoto(size).save(native(photo), "JPEG", 90));
        // The reference is stretched from the JPEG as decoded at full size, not from the in-memory
        // photo, so the JPEG loss is common to both sides.
        const QImage decoded(native(photo), "JPEG");
        const QImage reference = lanczosStretch(decoded, 408, 480);
        box(1)->setChecked(true);
        compose();

        const QImage fitted(native(photo), "BMP");
        QCOMPARE(fitted.size(), QSize(408, 480));
        const double ours = psnr(fitted, reference);
        QVERIFY2(ours >= floor, qPrintable(u"%1 dB from the reference"_s.arg(ours)));
        // The floor means something: QPainter's bilinear stretch (about 30 dB here)
        // stays well below it.
        QImage bilinear(408, 480, QImage::Format_RGB32);
        QPainter painter(&bilinear);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 408, 480), decoded);
        painter.end();
        // The bilinear result must stay 3 dB under the floor, so the floor tells a Lanczos fit
        // from a bilinear one with room to spare.
        QVERIFY2(psnr(bilinear, reference) < floor - 3,
                 qPrintable(u"bilinear: %1 dB"_s.arg(psnr(bilinear, reference))));
    }

    void saveFolderIsCreated()
    {
        saveCoupon();
        savePhoto(work_ / "原图" / "1.jpg", 100, 100, "PNG");
        const fs::path folder = data_->path() / "new" / "deeper";
        // The save folder is taken from the bclj line edit. Neither level of new/deeper exists
        // before the click, and exactly one file must be there after it.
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
        // Without 优惠券.jpg nothing is made. The box stays checked and the preview stays empty,
        // unlike after a compose that completes, which clears the boxes.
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
        // With a coupon but no box checked, only the notice comes. The preview still gets the
        // coupon picture.
        QVERIFY(qv::ui::child<qv::ui::PictureBox>(main_.get(), "hcylt")->hasImage());
        QVERIFY(composites().isEmpty());
    }

    void missingAndBrokenPhotosAreSkipped()
    {
        saveCoupon();
        fs::create_directories(work_ / "原图");
        // Plain text under a .jpg name, which the loader cannot decode.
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

    // The batch's way: the GIFs made in memory on the composer's worker while the window
    // goes on. Each comes out byte for byte as the click saves it from the same photo.
    void laterGivesTheClicksGifsWithTheWindowLive()
    {
        saveCoupon();
        auto* composer = main_->findChild<qv::compose::Composer*>();
        const auto photos = [this] {
            savePhoto(work_ / "原图" / "1.jpg", 800, 800, "JPEG");
            savePhoto(work_ / "原图" / "2.jpg", 300, 500, "PNG");
            savePhoto(work_ / "原图" / "3.jpg", 100, 100, "PNG");
        };
        // The photos are written and read into memory for 1 and 2, and then the same two are
        // clicked. photos() runs again after the click to restore the files that the click
        // overwrote with fitted BMPs.
        photos();
        std::vector<qv::compose::Composer::Photo> given;
        for (int n = 1; n <= 2; ++n) {
            const fs::path photo = work_ / "原图" / (std::to_string(n) + ".jpg");
            // Each photo goes in as its raw file bytes, paired with its number. read_file takes a
            // GBK path.
            given.push_back({n, qv::read_file(qv::utf8_to_gbk(photo.string()))});
        }
        box(1)->setChecked(true);
        box(2)->setChecked(true);
        compose();
        const QStringList clicked = composites();
        QCOMPARE(clicked.size(), 2);

        photos();
        int turns = 0; // event-loop turns taken by the window while the GIFs are made
        QTimer ticker;
        // A zero-interval timer fires on every event-loop turn, so turns counts how often the
        // window ran while the worker made the GIFs.
        connect(&ticker, &QTimer::timeout, this, [&turns] { ++turns; });
        ticker.start(0);
        std::optional<std::vector<qv::compose::Composer::Composite>> later;
        composer->makeCompositesLater(
            given, composer->lastFrame(),
            [&](std::vector<qv::compose::Composer::Composite> made) { later = std::move(made); });
        QVERIFY(!later); // nothing is made before the call returns
        QTRY_VERIFY_WITH_TIMEOUT(later.has_value(), 60000);
        QVERIFY(turns > 0);
        QCOMPARE(later->size(), std::size_t{2});
        for (std::size_t i = 0; i < 2; ++i) {
            QCOMPARE((*later)[i].photo, int(i) + 1);
            // Saved with an empty path: made in memory, with no file written. Each is compared
            // byte for byte with the click's file of the same photo.
            QVERIFY((*later)[i].saved);
            QVERIFY((*later)[i].path.empty());
            const qv::Bytes& gif = (*later)[i].gif;
            // clicked comes in name order. With tick counts of equal length, that is save order:
            // photo 1, then 2.
            QCOMPARE(readAll(saveFolder_ / clicked[int(i)].toStdString()),
                     QByteArray(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size())));
        }
        QCOMPARE(composites(), clicked);      // nothing saved beside the click's
        QCOMPARE(hook_->notices().size(), 1); // the click's, none for the batch's way
    }

    // 换一批图 replaces the photos (boxes and files) while 合成图片's worker is busy: every
    // composite is still made from the photo that was shown at the click.
    void composeTakesThePhotosShownAtTheClick()
    {
        saveCoupon();
        // Writes photo n at w x h and returns its bytes, the same bytes the box is then given.
        const auto pictureOf = [this](int n, int w, int h) {
            const fs::path file = work_ / "原图" / (std::to_string(n) + ".jpg");
            savePhoto(file, w, h, "PNG");
            return qv::read_file(qv::utf8_to_gbk(file.string()));
        };
        std::vector<qv::compose::Composer::Photo> shownAtClick;
        for (int n = 1; n <= 3; ++n) {
            // At the click the photos are 600x400, 700x400 and 800x400. The replacements are 90
            // wide, so a composite made from them would differ.
            const qv::Bytes photo = pictureOf(n, 500 + 100 * n, 400);
            qv::ui::child<qv::ui::PictureBox>(main_.get(), ("tp" + std::to_string(n)).c_str())
                ->setPicture(photo);
            shownAtClick.push_back({n, photo});
            box(n)->setChecked(true);
        }
        qv::ui::child<QPushButton>(main_.get(), "sctp")->click();
        // The click returns while the worker still runs, so the replacement happens in the middle
        // of the compose.
        QVERIFY(composer()->composing());
        // What 换一批图 does when its photos arrive: new files, new pictures in the boxes.
        for (int n = 1; n <= 3; ++n) {
            const qv::Bytes other = pictureOf(n, 90, 120 + n);
            qv::ui::child<qv::ui::PictureBox>(main_.get(), ("tp" + std::to_string(n)).c_str())
                ->setPicture(other);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!composer()->composing(), 30000);
        const QStringList saved = composites();
        QCOMPARE(saved.size(), 3);

        std::optional<std::vector<qv::compose::Composer::Composite>> expected;
        // The expected GIFs are made from the bytes shown at the click, through the in-memory way
        // that laterGivesTheClicksGifsWithTheWindowLive shows equal to the click byte for byte.
        composer()->makeCompositesLater(shownAtClick, composer()->lastFrame(),
                                        [&](auto made) { expected = std::move(made); });
        QTRY_VERIFY_WITH_TIMEOUT(expected.has_value(), 30000);
        QCOMPARE(expected->size(), std::size_t{3});
        for (int i = 0; i < 3; ++i) {
            const qv::Bytes& gif = (*expected)[std::size_t(i)].gif;
            // Named tick count + photo number: the click's files in photo order.
            const auto file = std::find_if(saved.begin(), saved.end(), [i](const QString& name) {
                return name.endsWith(QString::number(i + 1) + u".jpg"_s);
            });
            QVERIFY(file != saved.end());
            QCOMPARE(readAll(saveFolder_ / file->toStdString()),
                     QByteArray(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size())));
        }
    }

    void laterCancelled()
    {
        auto* composer = main_->findChild<qv::compose::Composer*>();
        savePhoto(work_ / "原图" / "1.jpg", 200, 200, "PNG");
        saveCoupon();
        std::optional<std::size_t> made;
        // The photos are given with empty bytes. The cancel comes right after the call, so the
        // callback must never run.
        composer->makeCompositesLater({{1, {}}, {2, {}}}, composer->lastFrame(),
                                      [&](const auto& composites) { made = composites.size(); });
        composer->cancelComposites();
        // Cancelled: no answer, however long the window waits.
        QTest::qWait(300);
        QVERIFY(!made);
    }

    // The fitting without a window gives what the hidden canvases give: the same
    // pixels and the same BMP bytes, whatever the photo's size and form.
    void fittingGivesTheCanvasesPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("translucent");
        QTest::newRow("square photo squeezed across") << QSize(800, 800) << u"JPEG"_s << false;
        QTest::newRow("tall photo stretched across") << QSize(300, 500) << u"PNG"_s << false;
        QTest::newRow("photo of the card's own size") << QSize(408, 480) << u"BMP"_s << false;
        QTest::newRow("large photo decoded at a reduced scale") << QSize(2448, 2880) << u"JPEG"_s << false;
        // Alpha varies across the image as (x·3 + y) mod 256. The canvases' white background shows
        // through, and the window-free fit must blend onto white in the same way.
        QTest::newRow("translucent photo lies on white") << QSize(500, 300) << u"PNG"_s << true;
    }

    void fittingGivesTheCanvasesPicture()
    {
        QFETCH(QSize, size);
        QFETCH(QString, format);
        QFETCH(bool, translucent);
        const fs::path file = work_ / "原图" / "1.jpg";
        fs::create_directories(file.parent_path());
        QImage photo = detailedPhoto(size);
        if (translucent) {
            photo = photo.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < photo.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x) {
                    line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), (x * 3 + y) % 256);
                }
            }
        }
        QVERIFY(photo.save(native(file), format.toLatin1().constData()));
        // load_picture is given the card size 408x480. In the large JPEG row, this is where the
        // decode at a reduced scale happens.
        const QImage picture = qv::compose::load_picture(qv::utf8_to_gbk(file.string()), QSize(408, 480));
        QVERIFY(!picture.isNull());

        const QByteArray canvases = canvasBmp(picture);
        const QImage fitted = qv::compose::fit_to_card(picture);
        QCOMPARE(fitted.size(), QSize(408, 480));
        // canvasBmp left its drawing in fittingCanvas, so the fit is compared with the canvases'
        // pixels before the BMP bytes are compared.
        QCOMPARE(fitted, main_->controls().fittingCanvas->image());
        const qv::Bytes bmp = qv::compose::bmp24_bytes(fitted);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())), canvases);
    }

    // The click's animations, byte for byte, against those the canvases and the maker's
    // file form make: the fitted photo written as a BMP and read back as a frame.
    void clickGivesTheAnimationsOfTheCanvasRoute()
    {
        saveCoupon();
        savePhoto(work_ / "原图" / "1.jpg", 800, 800, "JPEG");
        savePhoto(work_ / "原图" / "2.jpg", 300, 500, "PNG");
        savePhoto(work_ / "原图" / "3.jpg", 640, 480, "JPEG");
        const auto gbk = [](const fs::path& p) { return qv::utf8_to_gbk(p.string()); };
        std::vector<QByteArray> expectedGifs;
        std::vector<QByteArray> expectedPhotos;
        qv::gif::GifMaker maker;
        for (int n = 1; n <= 3; ++n) {
            const fs::path photo = work_ / "原图" / (std::to_string(n) + ".jpg");
            // The expected frame is the canvases' BMP of the photo. It is written to a file
            // because AddFrame takes a path.
            const QByteArray bmp = canvasBmp(qv::compose::load_picture(gbk(photo), QSize(408, 480)));
            const fs::path frameFile = data_->path() / ("expected" + std::to_string(n) + ".bmp");
            const fs::path gifFile = data_->path() / ("expected" + std::to_string(n) + ".gif");
            QVERIFY(
                qv::write_native_file(frameFile, std::string_view(bmp.constData(), std::size_t(bmp.size()))));
            qv::gif::AnimationInfo animation;
            // Each expected GIF loops forever and shows the fitted photo twice (first 60 or 50 cs,
            // then 30 cs), then the coupon picture for 2000 cs.
            animation.loop_forever = 1;
            qv::gif::FrameInfo frame;
            QVERIFY(maker.Begin(animation));
            frame.delay_cs = std::int16_t(n == 1 ? 60 : 50);
            QVERIFY(maker.AddFrame(frame, gbk(frameFile)));
            frame.delay_cs = 30;
            QVERIFY(maker.AddFrame(frame, gbk(frameFile)));
            frame.delay_cs = 2000;
            QVERIFY(maker.AddFrame(frame, gbk(work_ / "优惠券.jpg")));
            QVERIFY(maker.Save(gbk(gifFile)));
            expectedGifs.push_back(readAll(gifFile));
            expectedPhotos.push_back(bmp);
        }

        for (int n = 1; n <= 3; ++n) {
            box(n)->setChecked(true);
        }
        compose();
        QCOMPARE(hook_->notices().size(), 1);
        QCOMPARE(hook_->notices()[0].message, u"合成图片，保存在【 C:\\Quorvix\\合成图】文件夹"_s);
        const QStringList files = composites();
        QCOMPARE(files.size(), 3);
        for (int n = 1; n <= 3; ++n) {
            const auto file = std::find_if(files.begin(), files.end(), [n](const QString& f) {
                return f.endsWith(QString::number(n) + u".jpg"_s);
            });
            QVERIFY(file != files.end());
            QVERIFY2(readAll(saveFolder_ / file->toStdString()) == expectedGifs[std::size_t(n - 1)],
                     qPrintable(*file));
            // The click's write-back over the photo in 原图 must equal the canvases' BMP too.
            QVERIFY(readAll(work_ / "原图" / (std::to_string(n) + ".jpg")) ==
                    expectedPhotos[std::size_t(n - 1)]);
        }
    }

    // The click hands the work to the worker: it returns with the button disabled and a
    // status message, the window's timers go on, and the end comes as a notice later.
    void windowRunsWhileComposing()
    {
        saveCoupon();
        for (int n = 1; n <= 3; ++n) {
            const fs::path photo = work_ / "原图" / (std::to_string(n) + ".jpg");
            fs::create_directories(photo.parent_path());
            // Large JPEGs, from 2000x1500 up to 2800x2100, keep the worker busy long enough for
            // the ticker to fire.
            QVERIFY(detailedPhoto(QSize(1600 + 400 * n, 1200 + 300 * n)).save(native(photo), "JPEG", 90));
            box(n)->setChecked(true);
        }
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        auto* button = qv::ui::child<QPushButton>(main_.get(), "sctp");
        QElapsedTimer clock;
        clock.start();
        button->click();
        // No notice yet: the click returned before the work finished.
        QVERIFY(hook_->notices().isEmpty());
        QVERIFY(!button->isEnabled());
        QCOMPARE(main_->controls().statusBar->paneTexts(), QStringList{u"正在合成图片…"_s});

        QTRY_VERIFY_WITH_TIMEOUT(!hook_->notices().isEmpty(), 30000);
        const qint64 took = clock.elapsed();
        QCOMPARE(hook_->notices()[0].message, u"合成图片，保存在【 C:\\Quorvix\\合成图】文件夹"_s);
        QVERIFY(button->isEnabled());
        QCOMPARE(main_->controls().statusBar->paneTexts(), QStringList{u"合成图片完成！"_s});
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(!box(n)->isChecked());
        }
        QCOMPARE(composites().size(), 3);
        // The tick check applies only if composing took over 100 ms; in that time a 20 ms timer on
        // a live loop must have fired at least once.
        if (took > 100) {
            QVERIFY2(ticks >= 1, qPrintable(u"%1 ticks in %2 ms"_s.arg(ticks).arg(took)));
        }
    }

    void failuresAreNamed_data()
    {
        QTest::addColumn<bool>("cardDecodes");
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("why");
        // why is the reason that the notice must give after each checked photo's number.
        QTest::newRow("coupon picture does not decode") << false << false << u"优惠券图片无法读取"_s;
        QTest::newRow("save folder is a regular file") << true << true << u"文件夹不存在"_s;
    }

    void failuresAreNamed()
    {
        QFETCH(bool, cardDecodes);
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, why);
        saveCoupon();
        if (!cardDecodes) {
            // The file starts with BM but is no BMP, so the coupon picture fails to decode.
            std::ofstream(work_ / "优惠券.jpg", std::ios::trunc) << "BM not a picture";
        }
        const fs::path folder = folderIsAFile ? data_->path() / "occupied" : saveFolder_;
        if (folderIsAFile) {
            // A regular file stands where the save folder should be, so the folder cannot be
            // created.
            std::ofstream(folder) << "a file, not a folder";
            qv::ui::child<QLineEdit>(main_.get(), "bclj")->setText(native(folder));
        }
        savePhoto(work_ / "原图" / "1.jpg", 640, 480, "JPEG");
        savePhoto(work_ / "原图" / "3.jpg", 300, 500, "PNG");
        box(1)->setChecked(true);
        box(3)->setChecked(true);
        compose();

        QCOMPARE(hook_->notices().size(), 1);
        const QString notice = hook_->notices()[0].message;
        QVERIFY2(!notice.contains(u"保存在"_s), qPrintable(notice));
        QVERIFY2(notice.contains(u"合成图片1无法保存："_s + why), qPrintable(notice));
        QVERIFY2(notice.contains(u"合成图片3无法保存："_s + why), qPrintable(notice));
        // Photo 2 was not checked, so the notice must not name it.
        QVERIFY(!notice.contains(u"合成图片2"_s));
        QVERIFY(composites().isEmpty());
        // In one row the occupying file is still a file; in the other, the save folder is not a
        // regular file.
        QVERIFY(fs::is_regular_file(folder) == folderIsAFile);
        QVERIFY(qv::ui::child<QPushButton>(main_.get(), "sctp")->isEnabled());
        QVERIFY(!box(1)->isChecked() && !box(3)->isChecked());
        QCOMPARE(main_->controls().statusBar->paneTexts(), QStringList{u"合成图片未全部保存"_s});
    }

    // A disk too full for the fitted photo, not for the small animation of a flat one:
    // the photo stays as collected and the notice names it, not the folder as saved.
    void photoWriteBackFailureIsNamed()
    {
        saveCoupon();
        const fs::path photo = work_ / "原图" / "1.jpg";
        fs::create_directories(photo.parent_path());
        QImage flat(640, 480, QImage::Format_RGB32);
        // A flat photo gives a small GIF that fits under the limit, while its 408x480 24-bit BMP
        // (1224 bytes per row × 480 + 54 = 587574 bytes) does not fit.
        flat.fill(QColor(30, 120, 200));
        QVERIFY(flat.save(native(photo), "PNG"));
        const QByteArray collected = readAll(photo);
        box(1)->setChecked(true);

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
        // the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = rlim_t{64} * 1024; // under the 24-bit BMP's 587 kB
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        compose();
        // The limit and the handler are restored right after compose, before any assertion can
        // return early and leave them in force.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(hook_->notices().size(), 1);
        const QString notice = hook_->notices()[0].message;
        QVERIFY2(notice.startsWith(u"原图1无法写入：磁盘空间不足"_s), qPrintable(notice));
        QVERIFY2(!notice.contains(u"保存在"_s), qPrintable(notice));
        QVERIFY2(notice.contains(u"其余合成图片在【 C:\\Quorvix\\合成图】文件夹"_s), qPrintable(notice));
        QCOMPARE(composites().size(), 1);
        // When the write-back fails, the collected photo stays exactly as it was.
        QCOMPARE(readAll(photo), collected);
    }

    // Without a last frame that decodes there is no composite to speak of, by either
    // of the ways: the click's and the batch's.
    void undecodableCardIsNeverSaved_data()
    {
        QTest::addColumn<bool>("cardFile");
        QTest::newRow("a coupon picture that is no picture") << true;
        QTest::newRow("no coupon picture at all, in memory") << false;
    }

    void undecodableCardIsNeverSaved()
    {
        QFETCH(bool, cardFile);
        saveCoupon();
        std::ofstream(work_ / "优惠券.jpg", std::ios::trunc) << "not a picture";
        savePhoto(work_ / "原图" / "1.jpg", 200, 300, "PNG");
        savePhoto(work_ / "原图" / "2.jpg", 300, 200, "PNG");
        // In the file row, lastFrame() is taken after the broken coupon file is written; the other
        // row passes empty bytes. Both rows must give two unsaved composites with no GIF.
        const qv::Bytes last = cardFile ? composer()->lastFrame() : qv::Bytes();
        std::optional<std::vector<qv::compose::Composer::Composite>> later;
        composer()->makeCompositesLater({{1, {}}, {2, {}}}, last,
                                        [&](auto made) { later = std::move(made); });
        QTRY_VERIFY_WITH_TIMEOUT(later.has_value(), 30000);
        QCOMPARE(later->size(), std::size_t{2});
        for (const auto& made : *later) {
            QVERIFY(!made.saved);
            QVERIFY(made.gif.empty());
            // reason is GBK text, hence the conversion of the expected string.
            QCOMPARE(made.reason, qv::utf8_to_gbk("优惠券图片无法读取"));
        }
        // Only the file row also runs the click, which reads the same broken file.
        if (cardFile) {
            box(1)->setChecked(true);
            compose();
            QVERIFY(composites().isEmpty());
            QCOMPARE(hook_->notices().size(), 1);
            QVERIFY2(hook_->notices()[0].message.startsWith(u"合成图片1无法保存：优惠券图片无法读取"_s),
                     qPrintable(hook_->notices()[0].message));
        }
    }

    void clickingAPhotoTogglesItsBox()
    {
        auto* photo = qv::ui::child<qv::ui::PictureBox>(main_.get(), "tp1");
        // A left click inside photo box tp1 toggles xztp1, and a second click clears it; the other
        // boxes are left alone.
        QTest::mouseClick(photo, Qt::LeftButton, {}, QPoint(70, 90));
        QVERIFY(box(1)->isChecked());
        QTest::mouseClick(photo, Qt::LeftButton, {}, QPoint(70, 90));
        QVERIFY(!box(1)->isChecked());
        QVERIFY(!box(2)->isChecked());
    }

private:
    QCheckBox* box(int n)
    {
        // The check box named xztp followed by n, for example xztp2.
        return qv::ui::child<QCheckBox>(main_.get(), ("xztp" + std::to_string(n)).c_str());
    }

    // Looked up on each call, as the child that install_composer added to the window.
    qv::compose::Composer* composer() { return main_->findChild<qv::compose::Composer*>(); }

    // Clicks sctp and lets the window run until the click's work is done.
    void compose()
    {
        qv::ui::child<QPushButton>(main_.get(), "sctp")->click();
        // The wait processes events for up to 30 s, which lets the worker's result be delivered
        // back to the window.
        QTRY_VERIFY_WITH_TIMEOUT(!composer()->composing(), 30000);
    }

    void saveCoupon()
    {
        // A 408x480 red card, written as a BMP under the name 优惠券.jpg; it is the same size as the
        // fitted photos.
        fs::create_directories(work_);
        QImage card(408, 480, QImage::Format_RGB32);
        card.fill(QColor(220, 30, 40));
        QVERIFY(card.save(native(work_ / "优惠券.jpg"), "BMP"));
    }

    // The BMP the hidden canvases give for the picture, drawn as the click drew it.
    QByteArray canvasBmp(const QImage& picture)
    {
        // Draws the picture centred on the first canvas at the card size, copies that whole canvas
        // onto the second, and draws the picture again at the second's top-left. The BMP is taken
        // from the second canvas at 408x480, scaled only if its size differs.
        qv::ui::Canvas& first = *main_->controls().centringCanvas;
        qv::ui::Canvas& second = *main_->controls().fittingCanvas;
        qv::test::clear(first);
        qv::test::clear(second);
        qv::test::draw_picture(first, picture, (first.image().width() - 408) / 2,
                               (first.image().height() - 480) / 2, 408, 480);
        qv::test::copy(first, second);
        qv::test::draw_picture(second, picture, 0, 0, 408, 480);
        const qv::Bytes bmp = qv::test::get_picture_bmp24(second, 408, 480);
        return QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size()));
    }

    static QByteArray readAll(const fs::path& p)
    {
        // Gives an empty array when the file cannot be opened, so a missing file compares unequal
        // to any non-empty expectation.
        QFile file(native(p));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Lists files only, sorted by name; the list is empty when the save folder does not exist.
    QStringList composites() const { return QDir(native(saveFolder_)).entryList(QDir::Files, QDir::Name); }

    // Declared before context_, so it outlives the context that points at it: members are
    // destroyed in reverse order.
    SteppingClock clock_;
    // optional, so that init can emplace the context and cleanup can reset it for each test.
    std::optional<qv::ScopedCoreContext> context_;
    std::unique_ptr<qv::test::TempDataDir> data_;
    std::unique_ptr<qv::ui::MainWindow> main_;
    std::unique_ptr<qv::ui::NoticeHook> hook_;
    fs::path work_;
    fs::path saveFolder_;
};

// QTEST_MAIN builds the application and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(TestComposer)
#include "test_composer.moc"
