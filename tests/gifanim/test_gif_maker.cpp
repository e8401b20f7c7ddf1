/*
 * Checks GifMaker through its call order: Begin, then AddFrame with a file path or a decoded
 * QImage, then Save or SaveChecked. Each written GIF is read back with test::decode_gif, and once
 * with Qt's reader, to check frame sizes, delays, loop blocks, canvas size and closeness to the
 * source pictures in PSNR. Pictures go under GBK program paths in a temporary data directory
 * through put, and native or native_path turn those paths into the ones the filesystem calls read.
 * Parameterized suites cover file forms, canvas sizing, pictures handed in already decoded, size
 * limits, broken files, failed saves and loop settings.
 */
#include "gifanim/gif_maker.h"

#include "common/gbk.h"
#include "common/paths.h"
#include "tests/gifanim/picture_checks.h"
#include "tests/support/temp_data_dir.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

namespace qv::gif {
namespace {

namespace fs = std::filesystem;
using test::decode_gif;
using test::DecodedGif;
using test::psnr;

// Floors under what the maker reaches on these pictures (about 36 dB on the photo,
// 65 dB on the flat card) and over what a poor palette gives (giflib's own median
// cut lands near 24 dB on photos; a palette shared with the photo costs the card
// far more than the margin).
constexpr double kPhotoFloorDb = 33.0;
// The card's floor is much higher than the photo's because the flat card needs only a few colours.
// A palette built for it should reproduce it almost exactly.
constexpr double kCardFloorDb = 55.0;
// A frame scaled by the maker is compared with Qt's own smooth scaling of the source.
constexpr double kScaledPhotoFloorDb = 30.0;

// Encodes an image into memory with Qt's writer for the named format. A quality of -1 leaves the
// format's default. EXPECT is used rather than ASSERT because gtest's fatal assertions need a
// function that returns void.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    // The buffer writes into this array, so the array has to outlive the writer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// Copies Qt bytes into the byte vector that put and the case factories pass around.
std::vector<std::uint8_t> to_vector(const QByteArray& bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Decodes bytes the way a viewer would. The result is converted to RGB32 so that every reference
// picture drops alpha and has a single pixel layout before PSNR is taken.
QImage decoded(const std::vector<std::uint8_t>& bytes)
{
    QImage image;
    // On bytes Qt cannot read, the image stays null, and the conversion then gives a null image
    // too.
    image.loadFromData(bytes.data(), int(bytes.size()));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Builds frame info that carries only a delay, in hundredths of a second. The int16 cast holds the
// largest delay used here, 2000.
FrameInfo delay(int hundredths)
{
    FrameInfo info;
    info.delay_cs = std::int16_t(hundredths);
    return info;
}

// Every test that sets no loop of its own uses this, so its output carries the loop-forever block.
// decode_gif reports that block as loop_count 0.
AnimationInfo looping()
{
    AnimationInfo info;
    info.loop_forever = 1;
    return info;
}

// Lists the names directly in a folder, sorted so that two listings compare equal whatever order
// the directory gives. The error_code overload makes a missing folder yield an empty list instead
// of throwing.
std::vector<std::string> folder_listing(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture shared by every test and suite below: a temporary data directory plus the photo and card
// pictures.
class GifMakerTest : public ::testing::Test
{
protected:
    // Writes the bytes under a program path (UTF-8 here, GBK for the maker).
    GbkText put(const char* utf8_path, const std::vector<std::uint8_t>& bytes)
    {
        // Program paths are GBK, so the UTF-8 literal is converted first. The same GBK path is
        // then handed to the maker.
        GbkText path = utf8_to_gbk(utf8_path);
        EXPECT_TRUE(test::write_bytes(native_path(path), bytes));
        return path;
    }
    // A shortcut for reading back results and making folders through a UTF-8 literal path.
    static fs::path native(const char* utf8_path) { return native_path(utf8_to_gbk(utf8_path)); }

    // Its constructor runs before any put, and put depends on it for the program-path root.
    qv::test::TempDataDir data;
    // Drawn once: the noise makes the photo slow to draw.
    static const QImage& shared_photo()
    {
        // A function-local static is drawn once per process and shared by all tests, including
        // parameterized ones. The last argument picks the noise pattern; other seeds below give
        // other pictures.
        static const QImage image = test::make_photo(408, 480, 1);
        return image;
    }
    static const QImage& shared_card()
    {
        static const QImage image = test::make_card(408, 480);
        return image;
    }
    // Member references bound when the fixture is built. They stay valid because the images they
    // refer to are statics.
    const QImage& photo = shared_photo();
    const QImage& card = shared_card();
};

// The composite of one review photo: the fitted photo twice, then the coupon card,
// all BMP files under ".jpg" names.
TEST_F(GifMakerTest, CompositeSequenceGivesThreeFramesWithTheirDelaysLoopingForever)
{
    // The photo is stored as BMP but named .jpg, so the maker has to tell the format from the
    // content and not the extension.
    const GbkText photo_path = put("C:\\Quorvix\\原图\\1.jpg", to_vector(encoded(photo, "BMP")));
    const GbkText card_path = put("C:\\Quorvix\\优惠券.jpg", test::bmp32_bytes(card));
    // The output folder is made by the test, so Save is only asked to write a file into a folder
    // that already exists.
    fs::create_directories(native("C:\\Quorvix\\合成图"));
    const GbkText out = utf8_to_gbk("C:\\Quorvix\\合成图\\123456781.jpg");

    // Three frames, the second repeating the first, with delays of 60, 30 and 2000 hundredths of a
    // second.
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), photo_path));
    ASSERT_TRUE(maker.AddFrame(delay(30), photo_path));
    ASSERT_TRUE(maker.AddFrame(delay(2000), card_path));
    ASSERT_TRUE(maker.Save(out));

    // Only the output file is in the folder, so no temporary file is left beside it.
    EXPECT_EQ(folder_listing(native("C:\\Quorvix\\合成图")), std::vector<std::string>{"123456781.jpg"});
    const DecodedGif gif = decode_gif(native_path(out));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.width, 408);
    EXPECT_EQ(gif.height, 480);
    // decode_gif gives 0 for a loop-forever block; Qt reports the same block as -1 further down.
    EXPECT_EQ(gif.loop_count, 0);
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.frames[0].delay_cs, 60);
    EXPECT_EQ(gif.frames[1].delay_cs, 30);
    EXPECT_EQ(gif.frames[2].delay_cs, 2000);
    EXPECT_EQ(gif.frames[0].width, 408);
    EXPECT_EQ(gif.frames[0].height, 480);
    // The repeated photo is stored as a 1x1 frame with a transparent index, which leaves the
    // canvas unchanged. shown[1] equal to shown[0] confirms what a viewer sees.
    EXPECT_EQ(gif.frames[1].width, 1);
    EXPECT_EQ(gif.frames[1].height, 1);
    EXPECT_NE(gif.frames[1].transparent, -1);
    EXPECT_EQ(gif.frames[2].width, 408);
    EXPECT_EQ(gif.frames[2].height, 480);
    EXPECT_EQ(gif.shown[1], gif.shown[0]);
    const double photo_db = psnr(gif.shown[0], photo);
    const double card_db = psnr(gif.shown[2], card);
    EXPECT_GT(photo_db, kPhotoFloorDb);
    EXPECT_GT(card_db, kCardFloorDb);
    // The measured PSNR values are kept in the test report, so drift toward the floors shows
    // before a test fails.
    RecordProperty("photo_psnr_db", std::to_string(photo_db));
    RecordProperty("card_psnr_db", std::to_string(card_db));

    // A second decoder agrees on frames, timing and loop.
    QImageReader reader(QString::fromStdString(native_path(out).string()));
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_EQ(reader.imageCount(), 3);
    // In Qt a loop count of -1 means loop forever, matching decode_gif's 0 above.
    EXPECT_EQ(reader.loopCount(), -1);
    std::vector<int> delays_ms;
    std::vector<QImage> frames;
    for (int i = 0; i < 3; ++i) {
        QImage frame;
        ASSERT_TRUE(reader.read(&frame)) << i;
        delays_ms.push_back(reader.nextImageDelay());
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    // Qt gives delays in milliseconds, ten for each hundredth: 60 becomes 600, 30 becomes 300,
    // 2000 becomes 20000.
    EXPECT_EQ(delays_ms, (std::vector<int>{600, 300, 20000}));
    // Qt's decoder also composites the 1x1 no-change frame onto the frame before it, so the two
    // decoded frames are equal.
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_GT(psnr(frames[2], card), kCardFloorDb);
}

// A frame repeats the one before when the pictures match, whatever their files.
TEST_F(GifMakerTest, OnlyAFrameRepeatingThePreviousPictureBecomesANoChangeFrame)
{
    // The same picture in two files of different formats and names. Only the decoded pixels can
    // tell that the second repeats the first.
    const GbkText a_bmp = put("C:\\Quorvix\\a.jpg", to_vector(encoded(photo, "BMP")));
    const GbkText a_png = put("C:\\Quorvix\\a-again.bmp", to_vector(encoded(photo, "PNG")));
    const GbkText b = put("C:\\Quorvix\\b.jpg", test::bmp32_bytes(card));
    // Expected: the PNG copy repeats the BMP, and the second b repeats the first b, so both become
    // 1x1 frames. The last a follows b, so it is a full frame even though an earlier a appeared.
    const std::vector<std::pair<GbkText, int>> sequence = {
        {a_bmp, 10}, {a_png, 20}, {b, 30}, {b, 40}, {a_bmp, 50}};

    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    for (const auto& [path, hundredths] : sequence) {
        ASSERT_TRUE(maker.AddFrame(delay(hundredths), path));
    }
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\out.gif")));

    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), sequence.size());
    std::vector<int> widths;
    std::vector<int> delays;
    for (const auto& f : gif.frames) {
        widths.push_back(f.width);
        delays.push_back(f.delay_cs);
    }
    // Each frame keeps its own delay, the 1x1 no-change frames included.
    EXPECT_EQ(widths, (std::vector<int>{408, 1, 408, 1, 408}));
    EXPECT_EQ(delays, (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_EQ(gif.shown[1], gif.shown[0]);
    EXPECT_EQ(gif.shown[3], gif.shown[2]);
    EXPECT_GT(psnr(gif.shown[3], card), kCardFloorDb);
    EXPECT_GT(psnr(gif.shown[4], photo), kPhotoFloorDb);
}

// --- Picture files in the forms the program meets, told apart by content ---

struct FormCase
{
    // Used both as the test name suffix and in failure output.
    const char* name;
    const char* file_name;
    // The file's bytes and the picture a viewer should see.
    std::function<std::pair<std::vector<std::uint8_t>, QImage>(const QImage&)> make;
};
// gtest calls this to print a parameter, so failures show the case name instead of a byte dump of
// the struct.
void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs each file form through the fixture; the parameter supplies the file name and the bytes.
class PictureForms : public GifMakerTest, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P(PictureForms, FrameShowsThePictureInTheFile)
{
    // The factory returns the file's bytes and the picture a viewer should see, which can differ
    // from the source photo.
    const auto [bytes, expected] = GetParam().make(photo);
    // File names deliberately mismatch the content in some cases, or have no extension at all.
    const GbkText path = put(GetParam().file_name, bytes);
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), path));
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\out.gif")));
    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 1u);
    // A single frame has nothing before it to repeat, so it is always a full frame.
    EXPECT_GT(psnr(gif.shown[0], expected), kPhotoFloorDb);
}

// JPEG is lossy, so the reference is the JPEG as Qt decodes it, not the original photo. The
// maker's output is then judged only on its own loss.
std::pair<std::vector<std::uint8_t>, QImage> as_jpeg(const QImage& photo)
{
    auto bytes = to_vector(encoded(photo, "JPEG", 92));
    return {bytes, decoded(bytes)};
}

// Declared here because the definition sits with the broken-file helpers below, which also use it.
std::vector<std::uint8_t> with_thumbnail(const QImage& photo, int keep_percent);

std::pair<std::vector<std::uint8_t>, QImage> as_jpeg_with_thumbnail(const QImage& photo)
{
    // With 100 percent kept, the file is whole, with an EXIF thumbnail in front of the main
    // picture.
    auto bytes = with_thumbnail(photo, 100);
    return {bytes, decoded(bytes)};
}

std::pair<std::vector<std::uint8_t>, QImage> as_bmp32(const QImage& photo)
{
    // The reference is the photo itself: the file's fourth bytes are zero, and the frame must
    // still show the picture as opaque.
    return {test::bmp32_bytes(photo), photo};
}

std::pair<std::vector<std::uint8_t>, QImage> as_png(const QImage& photo)
{
    // PNG is lossless, so the photo itself is the reference.
    return {to_vector(encoded(photo, "PNG")), photo};
}

// Half-transparent everywhere: the frame shows the picture laid on white.
std::pair<std::vector<std::uint8_t>, QImage> as_translucent_png(const QImage& photo)
{
    // Both copies start from the photo: one gets alpha 128 for the file, the other is blended onto
    // white for the expected result.
    QImage translucent = photo.convertToFormat(QImage::Format_ARGB32);
    QImage on_white = photo;
    for (int y = 0; y < photo.height(); ++y) {
        auto* t = reinterpret_cast<QRgb*>(translucent.scanLine(y));
        auto* w = reinterpret_cast<QRgb*>(on_white.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            t[x] = qRgba(qRed(t[x]), qGreen(t[x]), qBlue(t[x]), 128);
            // Blends over white with rounding, c*128/255 plus 255*127/255, with +127 for rounding
            // to nearest. Example: c = 0 gives 32512/255 = 127; c = 255 gives 65152/255 = 255.
            const auto mix = [](int c) { return (c * 128 + 255 * 127 + 127) / 255; };
            w[x] = qRgb(mix(qRed(w[x])), mix(qGreen(w[x])), mix(qBlue(w[x])));
        }
    }
    return {to_vector(encoded(translucent, "PNG")), on_white};
}

// The last argument names each test after its case. gtest needs these names to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, PictureForms,
    ::testing::Values(
        FormCase{"jpeg_under_a_jpg_name", "C:\\Quorvix\\原图\\1.jpg", as_jpeg},
        FormCase{"jpeg_under_a_bmp_name", "C:\\Quorvix\\photo.bmp", as_jpeg},
        FormCase{"jpeg_with_exif_thumbnail", "C:\\Quorvix\\原图\\1.jpg", as_jpeg_with_thumbnail},
        FormCase{"bmp32_whose_fourth_bytes_are_zero_is_opaque", "C:\\Quorvix\\优惠券.jpg", as_bmp32},
        FormCase{"png_under_a_jpg_name", "C:\\Quorvix\\原图\\2.jpg", as_png},
        FormCase{"translucent_png_lies_on_white", "C:\\Quorvix\\原图\\3.jpg", as_translucent_png},
        FormCase{"file_name_without_extension", "C:\\Quorvix\\picture", as_jpeg}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The canvas: the record's size, else the first frame's; others are stretched ---

struct CanvasCase
{
    // The record is the canvas size passed in AnimationInfo; {0,0} means none is given.
    const char* name;
    QSize first_frame;
    QSize record;
    QSize expected;
};
void PrintTo(const CanvasCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasSize : public GifMakerTest, public ::testing::WithParamInterface<CanvasCase>
{
};

// Three frames of different sizes: the first as set by the case, then 800x800, then 2400x1800. All
// must come out at the expected canvas size, stretched without keeping aspect ratio.
TEST_P(CanvasSize, EveryFrameIsStretchedToTheCanvas)
{
    const CanvasCase& c = GetParam();
    // The first frame is a BMP; the later two are JPEGs. Only the first frame's size can decide
    // the canvas.
    const QImage first = test::make_photo(c.first_frame.width(), c.first_frame.height(), 2);
    const QImage second = test::make_photo(800, 800, 3);
    const QImage big = test::make_photo(2400, 1800, 4);
    const GbkText first_path = put("C:\\f1.jpg", to_vector(encoded(first, "BMP")));
    const GbkText second_path = put("C:\\f2.jpg", to_vector(encoded(second, "JPEG", 92)));
    const GbkText big_path = put("C:\\f3.jpg", to_vector(encoded(big, "JPEG", 92)));

    AnimationInfo info = looping();
    // A zero or single-sided record leaves the canvas to the first frame, as the cases below show.
    info.canvas_width = c.record.width();
    info.canvas_height = c.record.height();
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(info));
    ASSERT_TRUE(maker.AddFrame(delay(60), first_path));
    ASSERT_TRUE(maker.AddFrame(delay(30), second_path));
    ASSERT_TRUE(maker.AddFrame(delay(30), big_path));
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\out.gif")));

    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(QSize(gif.width, gif.height), c.expected);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (const auto& f : gif.frames) {
        EXPECT_EQ(QSize(f.width, f.height), c.expected);
    }
    // What the file holds, stretched by Qt's own smooth scaling.
    const auto stretched = [&](const GbkText& path) {
        QImage image;
        image.load(QString::fromStdString(native_path(path).string()));
        return image.scaled(c.expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    };
    // A failure on only one frame points at either the first-frame path or the stretching path.
    EXPECT_GT(psnr(gif.shown[0], stretched(first_path)), kScaledPhotoFloorDb);
    EXPECT_GT(psnr(gif.shown[1], stretched(second_path)), kScaledPhotoFloorDb);
    EXPECT_GT(psnr(gif.shown[2], stretched(big_path)), kScaledPhotoFloorDb);
}

// In "record_with_one_side_is_ignored", 640x0 does not count as a record, so the 300x200 first
// frame decides.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CanvasSize,
    ::testing::Values(CanvasCase{"first_frame_decides", {408, 480}, {0, 0}, {408, 480}},
                      CanvasCase{"small_first_frame_decides", {300, 200}, {0, 0}, {300, 200}},
                      CanvasCase{"record_decides", {408, 480}, {204, 240}, {204, 240}},
                      CanvasCase{"record_with_one_side_is_ignored", {300, 200}, {640, 0}, {300, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Frames handed in as decoded pictures ---

// A sequence of frames, each as the bytes of its file.
struct PictureInCase
{
    const char* name;
    // Gets the shared photo and card and returns each frame's file bytes in order.
    std::function<std::vector<std::vector<std::uint8_t>>(const QImage& photo, const QImage& card)> frames;
};
void PrintTo(const PictureInCase& c, std::ostream* os)
{
    *os << c.name;
}

// The same frames go in once as file paths and once as QImages decoded by the test.
class PicturesHandedIn : public GifMakerTest, public ::testing::WithParamInterface<PictureInCase>
{
};

// The same pictures, once as files and once decoded by the caller, give the same bytes.
TEST_P(PicturesHandedIn, GiveTheAnimationTheirFilesGive)
{
    // The file bytes are built once, so both runs start from identical content.
    const auto files = GetParam().frames(photo, card);
    // Runs a whole animation with the given way of adding a frame, saves it to one output path and
    // returns the saved bytes. The second run overwrites the first run's file.
    const auto animation = [&](auto add) {
        GifMaker maker;
        EXPECT_TRUE(maker.Begin(looping()));
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_TRUE(add(maker, i)) << "frame " << i;
        }
        const GbkText out = utf8_to_gbk("C:\\out.gif");
        EXPECT_TRUE(maker.SaveChecked(out));
        // The bytes are read back right after the save, before the other run writes the same path.
        std::ifstream in(native_path(out), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<std::uint8_t> from_files = animation([&](GifMaker& maker, std::size_t i) {
        const GbkText path = put(("C:\\frame" + std::to_string(i) + ".jpg").c_str(), files[i]);
        // Delays 10, 20, 30 and so on, the same in both runs, so only the input route differs.
        return maker.AddFrame(delay(int(10 * (i + 1))), path);
    });
    const std::vector<std::uint8_t> from_pictures = animation([&](GifMaker& maker, std::size_t i) {
        QImage picture;
        // Qt decodes the same bytes that the file route would read from disk.
        EXPECT_TRUE(picture.loadFromData(files[i].data(), int(files[i].size())));
        return maker.AddFrame(delay(int(10 * (i + 1))), picture);
    });
    // Reads the file left by the second run, which came from the decoded pictures.
    ASSERT_TRUE(decode_gif(native("C:\\out.gif")).ok);
    EXPECT_EQ(decode_gif(native("C:\\out.gif")).frames.size(), files.size());
    // A floor on the size keeps an empty or failed write from passing the equality check below.
    EXPECT_GT(from_files.size(), 100u);
    // Byte-for-byte equality: repeat detection, stretching and compositing on white must be the
    // same for both routes.
    EXPECT_TRUE(from_files == from_pictures);
}

// Alpha runs through every value from 0 to 255 in a diagonal ramp, (x + y) % 256. Both the fully
// transparent and fully opaque ends are covered.
std::vector<std::uint8_t> as_translucent(const QImage& photo)
{
    QImage translucent = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(translucent.scanLine(y));
        for (int x = 0; x < translucent.width(); ++x) {
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), (x + y) % 256);
        }
    }
    return to_vector(encoded(translucent, "PNG"));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, PicturesHandedIn,
    ::testing::Values(PictureInCase{"photo_twice_then_32_bit_card",
                                    [](const QImage& photo, const QImage& card) {
                                        // The same BMP bytes twice, so the second frame repeats
                                        // the first on both routes.
                                        const auto bmp = to_vector(encoded(photo, "BMP"));
                                        return std::vector{bmp, bmp, test::bmp32_bytes(card)};
                                    }},
                      PictureInCase{"later_frames_stretched_to_the_first",
                                    [](const QImage& photo, const QImage&) {
                                        // Later pictures of other sizes and aspect ratios,
                                        // stretched to the first picture's 408x480 size.
                                        return std::vector{
                                            to_vector(encoded(photo, "PNG")),
                                            to_vector(encoded(test::make_photo(600, 300, 5), "PNG")),
                                            to_vector(encoded(test::make_photo(200, 900, 6), "PNG"))};
                                    }},
                      PictureInCase{"translucent_pictures_lie_on_white",
                                    [](const QImage& photo, const QImage& card) {
                                        return std::vector{as_translucent(photo), as_translucent(card)};
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GifMakerTest, PictureHandedInIsRefusedLikeABadFile)
{
    // Creates the output folder, so the later saves fail or succeed only because of the maker's
    // state.
    fs::create_directories(native("C:\\"));
    GifMaker maker;
    // A QImage is refused before Begin, just as a file path is.
    EXPECT_FALSE(maker.AddFrame(delay(60), photo)); // no Begin yet
    ASSERT_TRUE(maker.Begin(looping()));
    // A null image, a side one past 16384, and 8000x6000 = 48 megapixels. The last is refused even
    // at one byte per pixel in grayscale, so the limit counts pixels, not bytes.
    EXPECT_FALSE(maker.AddFrame(delay(60), QImage()));
    EXPECT_FALSE(maker.AddFrame(delay(60), QImage(16385, 1, QImage::Format_RGB32)));
    EXPECT_FALSE(maker.AddFrame(delay(60), QImage(8000, 6000, QImage::Format_Grayscale8)));
    // Nothing was added: there is nothing to save, and the reason says so.
    EXPECT_EQ(maker.SaveChecked(utf8_to_gbk("C:\\out.gif")).error, EINVAL);
    EXPECT_FALSE(fs::exists(native("C:\\out.gif")));
    // The refusals above left the maker usable: a good picture still goes in and saves.
    ASSERT_TRUE(maker.AddFrame(delay(60), photo));
    EXPECT_TRUE(maker.SaveChecked(utf8_to_gbk("C:\\out.gif")));
    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_EQ(gif.shown.size(), 1u);
    EXPECT_GT(psnr(gif.shown[0], photo), kPhotoFloorDb);
}

// A save that cannot be written says why, in the words the notices use.
TEST_F(GifMakerTest, CheckedSaveTellsWhyTheFileWasNotWritten)
{
    // A regular file used below as if it were a folder.
    test::write_bytes(native("C:\\Quorvix\\notes.txt"), {'x'});
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), photo));
    // The parent of the target is a regular file, so the path cannot be written.
    const WriteResult written = maker.SaveChecked(utf8_to_gbk("C:\\Quorvix\\notes.txt\\1.jpg"));
    EXPECT_FALSE(written);
    // reason() gives program text in GBK, so the expected phrase is converted before comparing.
    EXPECT_EQ(written.reason(), utf8_to_gbk("文件夹不存在"));
    // Save reports the same failure as a plain false.
    EXPECT_FALSE(maker.Save(utf8_to_gbk("C:\\Quorvix\\notes.txt\\1.jpg")));
}

// --- Sizes: every picture from 1x1 up to the documented limit makes a frame ---

// Four bands of plain colour across the longer side: cheap to draw and to store, and
// every band must come out in its own colour.
const QRgb kBands[4] = {qRgb(200, 30, 30), qRgb(30, 160, 60), qRgb(40, 60, 200), qRgb(250, 250, 250)};

// Draws four bands, each a quarter of the longer side, along that side. With side 10 the bands
// cover 0-2, 2-5, 5-7 and 7-10.
QImage banded(QSize size, QImage::Format format)
{
    QImage image(size, format);
    // The painter draws on image, so it must end before the copy is returned. That happens because
    // it is destroyed only at the end of the function, after the copy is made.
    QPainter painter(&image);
    const bool across = size.width() >= size.height();
    const int side = across ? size.width() : size.height();
    for (int i = 0; i < 4; ++i) {
        // Integer division shares out the remainder, so the bands touch and together cover the
        // whole side.
        const int from = side * i / 4;
        const int to = side * (i + 1) / 4;
        painter.fillRect(across ? QRect(from, 0, to - from, size.height())
                                : QRect(0, from, size.width(), to - from),
                         QColor(kBands[i]));
    }
    return image;
}

struct SizeCase
{
    const char* name;
    QSize size;
    QImage::Format format; // as the PNG stores it: 8 or 16 bits a channel
    // Whether AddFrame should take the picture.
    bool accepted;
};
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureSizes : public GifMakerTest, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(PictureSizes, UpToTheLimitMakeAFrameBeyondItNone)
{
    const SizeCase& c = GetParam();
    // PNG keeps the bands' colours exactly and keeps 16-bit channels for the RGBX64 case.
    const GbkText path = put("C:\\Quorvix\\原图\\1.jpg", to_vector(encoded(banded(c.size, c.format), "PNG")));
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    // ASSERT_EQ works both ways: an accepted picture must not fail, and a refused one must not
    // pass.
    ASSERT_EQ(maker.AddFrame(delay(60), path), c.accepted);
    if (!c.accepted) {
        return;
    }
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\out.gif")));
    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 1u);
    // Without a record, the canvas is the first frame's size, so a single frame keeps its own
    // size.
    ASSERT_EQ(gif.shown[0].size(), c.size);
    // The middle of each band shows the band's colour.
    const bool across = c.size.width() >= c.size.height();
    const int side = across ? c.size.width() : c.size.height();
    // Sides under 4 have empty bands, so the check is skipped; the 1x1 case only checks size.
    for (int i = 0; i < 4 && side >= 4; ++i) {
        // Samples the middle of band i at side*(2i+1)/8. With side 10 that gives 1, 3, 6 and 8,
        // one inside each band.
        const int at = side * (2 * i + 1) / 8;
        const QRgb shown =
            across ? gif.shown[0].pixel(at, c.size.height() / 2) : gif.shown[0].pixel(c.size.width() / 2, at);
        // Allows a total difference of 6 across the three channels for palette rounding.
        EXPECT_LE(std::abs(qRed(shown) - qRed(kBands[i])) + std::abs(qGreen(shown) - qGreen(kBands[i])) +
                      std::abs(qBlue(shown) - qBlue(kBands[i])),
                  6)
            << "band " << i;
    }
}

// The cases bracket the limits: 16384 on a side is accepted, 16385 is not, and 6324 squared
// (39,992,976 pixels) is accepted while 6325 squared (40,005,625) is not.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureSizes,
    ::testing::Values(SizeCase{"one_pixel", {1, 1}, QImage::Format_RGB32, true},
                      SizeCase{"strip_2x8192", {2, 8192}, QImage::Format_RGB32, true},
                      SizeCase{"strip_8192x2", {8192, 2}, QImage::Format_RGB32, true},
                      SizeCase{"longest_side_16384x1", {16384, 1}, QImage::Format_RGB32, true},
                      SizeCase{"side_beyond_the_limit", {16385, 1}, QImage::Format_RGB32, false},
                      // 39.99 megapixels: 160 MB decoded, over Qt's own 128 MB default.
                      SizeCase{"just_under_40_megapixels", {6324, 6324}, QImage::Format_RGB32, true},
                      SizeCase{"just_over_40_megapixels", {6325, 6325}, QImage::Format_RGB32, false},
                      // Eight bytes a pixel decoded: 141 MB for 17.6 megapixels.
                      SizeCase{"sixteen_bit_png", {4200, 4200}, QImage::Format_RGBX64, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Bad picture files: that frame is missing, the others are kept ---

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    // A bitwise CRC-32 with an all-ones start and final inversion, as PNG chunks require. It lets
    // a test build chunks that pass a PNG reader's checksum test.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // The mask is all ones when the low bit is set and zero otherwise, so the polynomial
            // is XORed in without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Appends one PNG chunk: a big-endian length of the body, the four-letter type, the body, then a
// CRC over type and body only.
void append_chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body)
{
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) {
            png.push_back(std::uint8_t(v >> (8 * i)));
        }
    };
    put32(std::uint32_t(body.size()));
    // The CRC starts at the type, after the length field just written.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    put32(crc32(png.data() + start, png.size() - start));
}

// A well-formed PNG header for 30000x30000 RGBA with almost no data behind it.
std::vector<std::uint8_t> huge_png(const QImage&)
{
    // The fixed PNG signature, then a header claiming a huge picture that a reader would allocate
    // for if it trusted the header.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<std::uint8_t> ihdr = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 6, 0, 0, 0};
    append_chunk(png, "IHDR", ihdr);
    // A few bytes of compressed data, far fewer than the header's size needs.
    append_chunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    append_chunk(png, "IEND", {});
    return png;
}

std::vector<std::uint8_t> truncated_jpeg(const QImage& photo)
{
    auto bytes = to_vector(encoded(photo, "JPEG", 92));
    // Keeps the first 60 percent, so the file ends partway through the picture data.
    bytes.resize(bytes.size() * 6 / 10);
    return bytes;
}

// Phone photos carry a small JPEG of their own (the EXIF thumbnail) before the main
// picture: its end marker must not pass a cut-off main picture as complete.
std::vector<std::uint8_t> with_thumbnail(const QImage& photo, int keep_percent)
{
    // The thumbnail is a JPEG of its own with its own end marker, placed inside an APP1 segment.
    const auto thumbnail = to_vector(encoded(photo.scaled(64, 75), "JPEG", 80));
    auto main = to_vector(encoded(photo, "JPEG", 92));
    std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), thumbnail.begin(), thumbnail.end());
    // A JPEG segment length counts its own two bytes and the body but not the two marker bytes,
    // hence size minus 2. It is stored big-endian.
    const std::size_t length = app1.size() - 2;
    app1[2] = std::uint8_t(length >> 8);
    app1[3] = std::uint8_t(length & 0xFF);
    // Inserted right after the two-byte start marker, ahead of the main picture's segments.
    main.insert(main.begin() + 2, app1.begin(), app1.end());
    // Cutting by percentage: at 100 the file is whole; below that the main picture is cut while
    // the thumbnail stays complete.
    main.resize(main.size() * std::size_t(keep_percent) / 100);
    return main;
}

std::vector<std::uint8_t> truncated_jpeg_with_thumbnail(const QImage& photo)
{
    // At 80 percent the file still holds a complete thumbnail, but the main picture ends early.
    return with_thumbnail(photo, 80);
}

std::vector<std::uint8_t> jpeg_cut_in_its_header(const QImage& photo)
{
    auto bytes = to_vector(encoded(photo, "JPEG", 92));
    // 120 bytes stop before the picture's header segments are complete.
    bytes.resize(120);
    return bytes;
}

// The header promises 408x480 in 24 bits; a tenth of the pixel rows are there.
std::vector<std::uint8_t> bmp_shorter_than_its_header(const QImage& photo)
{
    auto bytes = to_vector(encoded(photo, "BMP"));
    // Keeps the 54-byte file and info headers of a 24-bit BMP, plus a tenth of the pixel rows.
    bytes.resize(54 + (bytes.size() - 54) / 10);
    return bytes;
}

// The header of a 24-bit BMP claiming 30000x30000 in front of a small picture's rows.
std::vector<std::uint8_t> bmp_claiming_huge_size(const QImage& photo)
{
    auto bytes = to_vector(encoded(photo, "BMP"));
    const std::uint32_t side = 30000;
    for (int i = 0; i < 4; ++i) {
        // Overwrites the little-endian width at offset 18 and height at offset 22 of the BMP info
        // header. The pixel rows behind them stay those of the small photo.
        bytes[18 + std::size_t(i)] = std::uint8_t(side >> (8 * i));
        bytes[22 + std::size_t(i)] = std::uint8_t(side >> (8 * i));
    }
    return bytes;
}

// 43 bytes whose logical screen is 2049x8233 (17 megapixels) with one pixel of data.
std::vector<std::uint8_t> gif_claiming_2049x8233(const QImage&)
{
    std::vector<std::uint8_t> gif = {'G',  'I', 'F', '8', '9', 'a', 0x01, 0x08, 0x29, 0x20,
                                     0x80, 0,   0,   0,   0,   0,   255,  255,  255};
    const std::vector<std::uint8_t> image = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    gif.insert(gif.end(), image.begin(), image.end());
    // Pads with zero bytes to exactly 43 bytes.
    gif.resize(43, 0);
    return gif;
}

std::vector<std::uint8_t> zero_bytes(const QImage&)
{
    return {};
}

// A web page saved under a .jpg name: text that matches no picture format.
std::vector<std::uint8_t> page_text(const QImage&)
{
    const std::string text = "<html><body>404 Not Found</body></html>";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct BadCase
{
    const char* name;
    // A plain function pointer, so the null for the missing-file case can be tested directly.
    std::vector<std::uint8_t> (*make)(const QImage&); // null: no file at all
};
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadPictures : public GifMakerTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(BadPictures, AreRefusedAndTheAnimationGoesOnWithoutThem)
{
    // A good frame before and after the bad one, so the test shows the animation continues past a
    // refusal.
    const GbkText good = put("C:\\Quorvix\\原图\\1.jpg", to_vector(encoded(photo, "BMP")));
    const GbkText card_path = put("C:\\Quorvix\\优惠券.jpg", test::bmp32_bytes(card));
    const GbkText bad = utf8_to_gbk("C:\\Quorvix\\原图\\2.jpg");
    // In the missing-file case no file is written, but the path is still added.
    if (GetParam().make) {
        put("C:\\Quorvix\\原图\\2.jpg", GetParam().make(photo));
    }

    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    EXPECT_TRUE(maker.AddFrame(delay(60), good));
    // Only the bad frame's AddFrame fails; its delay of 30 must not appear in the output.
    EXPECT_FALSE(maker.AddFrame(delay(30), bad));
    EXPECT_TRUE(maker.AddFrame(delay(2000), card_path));
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\out.gif")));

    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[0].delay_cs, 60);
    // The card follows the photo directly, since the refused frame left no trace.
    EXPECT_EQ(gif.frames[1].delay_cs, 2000);
    EXPECT_GT(psnr(gif.shown[1], card), kCardFloorDb);

    // Nothing near the 3.6 GB that a 30000x30000 header asks for was ever touched.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so this is about 1.5 GB: well under the 3.6 GB of
    // 30000x30000x4. It is the peak for the whole test process, not only this case.
    EXPECT_LT(usage.ru_maxrss, 1'500'000) << "kilobytes";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPictures,
    ::testing::Values(BadCase{"missing_file", nullptr}, BadCase{"zero_byte_file", zero_bytes},
                      BadCase{"truncated_jpeg", truncated_jpeg},
                      BadCase{"truncated_jpeg_with_thumbnail", truncated_jpeg_with_thumbnail},
                      BadCase{"jpeg_cut_in_its_header", jpeg_cut_in_its_header},
                      BadCase{"bmp_shorter_than_its_header", bmp_shorter_than_its_header},
                      BadCase{"bmp_claiming_30000x30000", bmp_claiming_huge_size},
                      BadCase{"png_claiming_30000x30000", huge_png},
                      BadCase{"gif_of_43_bytes_claiming_2049x8233", gif_claiming_2049x8233},
                      BadCase{"web_page_under_a_jpg_name", page_text}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Saving: false and no file (nor a leftover temporary) when it cannot be done ---

struct SaveCase
{
    const char* name;
    // Whether to call Begin and add one good frame before the save that must fail.
    bool begin;
    bool add_frame;
    // Converted to GBK before Save, like any program path.
    const char* output; // UTF-8 program path
};
void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveFailures : public GifMakerTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(SaveFailures, LeaveNothingBehind)
{
    const SaveCase& c = GetParam();
    const GbkText good = put("C:\\Quorvix\\1.jpg", to_vector(encoded(photo, "BMP")));
    // Both the regular file and the output folder exist before the listing, so the listing covers
    // them and shows only what Save may leave.
    test::write_bytes(native("C:\\Quorvix\\notes.txt"), {'x'});
    fs::create_directories(native("C:\\Quorvix\\合成图"));
    const auto before = folder_listing(native("C:\\Quorvix"));

    GifMaker maker;
    if (c.begin) {
        ASSERT_TRUE(maker.Begin(looping()));
    }
    if (c.add_frame) {
        ASSERT_TRUE(maker.AddFrame(delay(60), good));
    }
    // Every case must fail: no frames, a parent that is a regular file, a missing folder, a folder
    // as the target, or a path ending in a separator.
    EXPECT_FALSE(maker.Save(utf8_to_gbk(c.output)));
    // The listing is unchanged, so no temporary file and no partial output is left in the parent.
    EXPECT_EQ(folder_listing(native("C:\\Quorvix")), before);
    EXPECT_TRUE(folder_listing(native("C:\\Quorvix\\合成图")).empty());
    // The folder-as-target case must not replace or remove the folder.
    EXPECT_TRUE(fs::is_directory(native("C:\\Quorvix\\合成图")));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SaveFailures,
    ::testing::Values(SaveCase{"never_begun", false, false, "C:\\Quorvix\\out.gif"},
                      SaveCase{"begun_without_frames", true, false, "C:\\Quorvix\\out.gif"},
                      SaveCase{"no_frame_added", true, false, "C:\\Quorvix\\合成图\\1.jpg"},
                      SaveCase{"parent_is_a_regular_file", true, true, "C:\\Quorvix\\notes.txt\\1.jpg"},
                      SaveCase{"folder_does_not_exist", true, true, "C:\\Quorvix\\没有\\1.jpg"},
                      SaveCase{"target_is_a_folder", true, true, "C:\\Quorvix\\合成图"},
                      SaveCase{"path_ends_in_a_separator", true, true, "C:\\Quorvix\\合成图\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk shows as a failing write: the old file under the name stays as it was.
TEST_F(GifMakerTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    const GbkText good = put("C:\\Quorvix\\1.jpg", to_vector(encoded(photo, "BMP")));
    const std::vector<std::uint8_t> old_bytes = {'o', 'l', 'd'};
    // The old file's content is what has to survive the failed write.
    const GbkText out = put("C:\\Quorvix\\合成图\\1.jpg", old_bytes);

    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), good));

    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Above the file size limit the kernel sends SIGXFSZ, which would end the process. Ignored,
    // the write fails with an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // The limit stays at 4096 bytes, so any output larger than that fails to write in full. The
    // test relies on the photo's GIF being larger.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = maker.Save(out);
    // The limit and the handler are restored before any EXPECT, so a failure cannot leave them in
    // place for later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    // Only the old file is in the folder: no temporary file remains.
    EXPECT_EQ(folder_listing(native("C:\\Quorvix\\合成图")), std::vector<std::string>{"1.jpg"});
    std::ifstream in(native_path(out), std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), old_bytes);

    // With room again the same maker writes the animation.
    EXPECT_TRUE(maker.Save(out));
    EXPECT_TRUE(decode_gif(native_path(out)).ok);
}

TEST_F(GifMakerTest, SavedFileGetsTheUsualModeAndReplacesAnOldOne)
{
    const GbkText good = put("C:\\Quorvix\\1.jpg", to_vector(encoded(photo, "BMP")));
    const GbkText out = put("C:\\Quorvix\\1.gif", {'o', 'l', 'd'});
    // The old file is read-only for its owner, yet the save still succeeds.
    fs::permissions(native_path(out), fs::perms::owner_read);
    // With umask 022, a newly created file gets 0644, so the expected mode does not depend on the
    // caller's umask.
    const mode_t old_mask = ::umask(022);
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), good));
    const bool saved = maker.Save(out);
    ::umask(old_mask);
    ASSERT_TRUE(saved);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(native_path(out).c_str(), &st), 0);
    // 0644 rather than the old file's owner-read-only mode: the saved file takes the usual mode
    // and does not keep the old one's.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(decode_gif(native_path(out)).ok);
}

TEST_F(GifMakerTest, NativeOutputPathIsUsedAsItIs)
{
    const GbkText good = put("C:\\Quorvix\\1.jpg", to_vector(encoded(photo, "BMP")));
    // A filesystem path outside the program-path mapping, passed as a plain string.
    const fs::path out = data.path() / "elsewhere.gif";
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), good));
    // The string is used as given, and the result is read at that same path.
    ASSERT_TRUE(maker.Save(out.string()));
    EXPECT_TRUE(decode_gif(out).ok);
}

// --- One maker, several animations ---

TEST_F(GifMakerTest, BeginStartsOverAndFramesNeedABegin)
{
    const GbkText a = put("C:\\a.jpg", to_vector(encoded(photo, "BMP")));
    const GbkText b = put("C:\\b.jpg", test::bmp32_bytes(card));
    GifMaker maker;
    // Adding a frame before Begin fails.
    EXPECT_FALSE(maker.AddFrame(delay(60), a));
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), a));
    ASSERT_TRUE(maker.AddFrame(delay(30), b));
    // A second Begin drops the two frames added so far; only the frame after it is saved.
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(2000), b));
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\out.gif")));
    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_EQ(gif.frames[0].delay_cs, 2000);
    // A new animation does not take its first frame for a repeat of the last one.
    EXPECT_EQ(gif.frames[0].width, 408);
    EXPECT_GT(psnr(gif.shown[0], card), kCardFloorDb);

    AnimationInfo negative;
    negative.canvas_width = -5;
    negative.canvas_height = 10;
    // A negative canvas side is refused.
    EXPECT_FALSE(maker.Begin(negative));
    // After a failed Begin the maker takes no frames, even though an earlier Begin had succeeded.
    EXPECT_FALSE(maker.AddFrame(delay(60), a));
}

// The photo files are rewritten between clicks; a picture reused from an earlier
// animation must be the file's present content, even with the same size and time.
TEST_F(GifMakerTest, ReusedPictureFollowsTheFileContent)
{
    // A different picture of the same size; as BMPs both files have the same byte count.
    const QImage other = test::make_photo(408, 480, 7);
    const GbkText path = put("C:\\Quorvix\\原图\\1.jpg", to_vector(encoded(photo, "BMP")));
    const fs::path native_file = native_path(path);
    // The original timestamp is put back below, so the file differs only in content.
    const auto stamp = fs::last_write_time(native_file);

    GifMaker maker;
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), path));
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\first.gif")));

    // Rewrites the same path with the other picture between the two animations.
    put("C:\\Quorvix\\原图\\1.jpg", to_vector(encoded(other, "BMP")));
    // Same size and same timestamp: only the pixels show that the picture changed.
    fs::last_write_time(native_file, stamp);
    ASSERT_TRUE(maker.Begin(looping()));
    ASSERT_TRUE(maker.AddFrame(delay(60), path));
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\second.gif")));

    const DecodedGif first = decode_gif(native("C:\\first.gif"));
    const DecodedGif second = decode_gif(native("C:\\second.gif"));
    ASSERT_EQ(first.shown.size(), 1u);
    ASSERT_EQ(second.shown.size(), 1u);
    EXPECT_GT(psnr(first.shown[0], photo), kPhotoFloorDb);
    // The second animation shows the new content, not the picture from the first.
    EXPECT_GT(psnr(second.shown[0], other), kPhotoFloorDb);
}

struct LoopCase
{
    const char* name;
    // Passed to AnimationInfo; a non-zero loop_forever ignores loop_count.
    int loop_forever;
    int loop_count;
    // 0 is what decode_gif reports for loop forever.
    int expected; // -1: no loop block, the animation plays once
};
void PrintTo(const LoopCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoopSettings : public GifMakerTest, public ::testing::WithParamInterface<LoopCase>
{
};

TEST_P(LoopSettings, WriteTheMatchingLoopBlock)
{
    const GbkText a = put("C:\\a.jpg", to_vector(encoded(photo, "BMP")));
    AnimationInfo info;
    info.loop_forever = GetParam().loop_forever;
    info.loop_count = GetParam().loop_count;
    GifMaker maker;
    ASSERT_TRUE(maker.Begin(info));
    ASSERT_TRUE(maker.AddFrame(delay(60), a));
    ASSERT_TRUE(maker.Save(utf8_to_gbk("C:\\out.gif")));
    const DecodedGif gif = decode_gif(native("C:\\out.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.loop_count, GetParam().expected);
}

// Forever wins over a count, a count of 3 is written as given, and 0 with no forever writes no
// loop block at all.
INSTANTIATE_TEST_SUITE_P(Loops, LoopSettings,
                         ::testing::Values(LoopCase{"forever", 1, 0, 0},
                                           LoopCase{"forever_wins_over_count", 1, 3, 0},
                                           LoopCase{"three_more_times", 0, 3, 3},
                                           LoopCase{"plays_once", 0, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::gif
