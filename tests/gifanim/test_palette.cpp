#include "gifanim/palette.h"

#include "tests/gifanim/picture_checks.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::gif {
namespace {

QImage rebuilt(const IndexedPicture& picture, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const PaletteColor c = picture.palette[picture.indices[std::size_t(y) * width + x]];
            line[x] = qRgb(c.r, c.g, c.b);
        }
    }
    return image;
}

std::optional<IndexedPicture> reduce(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return reduce_to_palette(rgba.constBits(), rgba.width(), rgba.height());
}

// A card drawn without antialiasing has a few dozen colours: they must come out
// exactly, with no dithering grain on the flat panels.
TEST(ReduceToPalette, FewColoursComeOutExactly)
{
    QImage card(408, 480, QImage::Format_RGB32);
    card.fill(QColor(255, 255, 255));
    QPainter p(&card);
    for (int i = 0; i < 40; ++i) {
        p.fillRect(QRect((i * 37) % 380, (i * 53) % 450, 30 + i, 20 + i),
                   QColor::fromHsv(i * 9, 200, 120 + i * 3));
    }
    p.end();
    const auto picture = reduce(card);
    ASSERT_TRUE(picture);
    EXPECT_EQ(rebuilt(*picture, 408, 480), card);
    EXPECT_LE(picture->palette.size(), 41u);
}

// Pictures large enough to be sampled, in every shape: the sample must hold pixels
// however narrow the picture is, and the few colours come out exactly.
struct ShapeCase
{
    const char* name;
    int width;
    int height;
};
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampledShapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(SampledShapes, KeepEveryColour)
{
    const auto& c = GetParam();
    QImage strip(c.width, c.height, QImage::Format_RGB32);
    const QRgb colours[3] = {qRgb(220, 20, 20), qRgb(20, 200, 40), qRgb(30, 30, 230)};
    for (int y = 0; y < c.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < c.width; ++x) {
            line[x] =
                colours[(std::max(c.width, c.height) > c.width ? y : x) * 3 / std::max(c.width, c.height)];
        }
    }
    const auto picture = reduce(strip);
    ASSERT_TRUE(picture);
    EXPECT_EQ(rebuilt(*picture, c.width, c.height), strip);
    EXPECT_EQ(picture->palette.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SampledShapes,
                         ::testing::Values(ShapeCase{"strip_2x8192", 2, 8192},
                                           ShapeCase{"strip_8192x2", 8192, 2},
                                           ShapeCase{"line_1x16384", 1, 16384},
                                           ShapeCase{"line_16384x1", 16384, 1},
                                           ShapeCase{"just_wider_than_the_step_3x5462", 3, 5462},
                                           ShapeCase{"square_at_the_sampling_size", 128, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReduceToPalette, EveryColourOfTheTableIsUsed)
{
    const QImage photo = test::make_photo(300, 200, 5);
    const auto picture = reduce(photo);
    ASSERT_TRUE(picture);
    ASSERT_LE(picture->palette.size(), 256u);
    ASSERT_EQ(picture->indices.size(), 300u * 200u);
    std::set<int> used(picture->indices.begin(), picture->indices.end());
    EXPECT_EQ(used.size(), picture->palette.size());
    EXPECT_LT(*used.rbegin(), int(picture->palette.size()));
}

// A smooth gradient over three channels has far more than 256 colours. Without error
// diffusion it turns into bands, which a blur does not hide (about 37 dB blurred,
// against 44 dB dithered); plain PSNR barely tells the two apart.
TEST(ReduceToPalette, SmoothGradientsAreDitheredNotBanded)
{
    QImage gradient(408, 480, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(gradient.scanLine(y));
        for (int x = 0; x < gradient.width(); ++x) {
            line[x] = qRgb(x * 255 / 407, y * 255 / 479, (x + y) * 255 / 887);
        }
    }
    const auto picture = reduce(gradient);
    ASSERT_TRUE(picture);
    const QImage out = rebuilt(*picture, 408, 480);
    EXPECT_GT(test::psnr(out, gradient), 31.0);
    EXPECT_GT(test::blurred_psnr(out, gradient), 42.0);
}

TEST(ReduceToPalette, EmptyPictureGivesNothing)
{
    const std::uint8_t pixel[4] = {1, 2, 3, 255};
    EXPECT_FALSE(reduce_to_palette(pixel, 0, 1));
    EXPECT_FALSE(reduce_to_palette(nullptr, 1, 1));
    const auto single = reduce_to_palette(pixel, 1, 1);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->palette, (std::vector<PaletteColor>{{1, 2, 3}}));
}

} // namespace
} // namespace qv::gif
