#include "gifanim/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qv::gif {
namespace {

struct Plane
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes; // four per pixel, rows packed

    Plane(int w, int h) : width(w), height(h), bytes(std::size_t(w) * h * 4, 0) {}
    std::uint8_t* at(int x, int y) { return bytes.data() + (std::size_t(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const { return bytes.data() + (std::size_t(y) * width + x) * 4; }
    PixelsIn in() const { return {bytes.data(), width, height, std::ptrdiff_t(width) * 4}; }
    PixelsOut out() { return {bytes.data(), width, height, std::ptrdiff_t(width) * 4}; }
};

Plane resized(const Plane& from, int width, int height, Alpha alpha = Alpha::kNone)
{
    Plane to(width, height);
    EXPECT_TRUE(resize_lanczos3(from.in(), to.out(), alpha));
    return to;
}

// One-pixel black and white squares: the finest detail a picture holds. Shrunk to a
// little under half, a filter without a prefilter samples them in a slowly moving
// phase and shows beats of stripes (at exactly half a bilinear one averages two by
// two by luck).
TEST(ResizeLanczos3, CheckerboardAtHalfSizeIsFlatGrey)
{
    Plane board(850, 1000);
    for (int y = 0; y < board.height; ++y) {
        for (int x = 0; x < board.width; ++x) {
            std::fill_n(board.at(x, y), 3, std::uint8_t((x + y) % 2 ? 255 : 0));
            board.at(x, y)[3] = 255;
        }
    }
    const Plane half = resized(board, 408, 480);
    int lowest = 255;
    int highest = 0;
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                lowest = std::min<int>(lowest, half.at(x, y)[c]);
                highest = std::max<int>(highest, half.at(x, y)[c]);
            }
            ASSERT_EQ(half.at(x, y)[3], 255);
        }
    }
    EXPECT_GE(lowest, 124);
    EXPECT_LE(highest, 131);
}

struct ResizeCase
{
    const char* name;
    int from_width, from_height, to_width, to_height;
};
void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResizeShapes : public ::testing::TestWithParam<ResizeCase>
{
};

// The weights of every target pixel add up to one, borders included, in both
// directions of scaling: a flat colour stays exactly that colour.
TEST_P(ResizeShapes, FlatColourStaysFlat)
{
    const ResizeCase& c = GetParam();
    Plane flat(c.from_width, c.from_height);
    for (int y = 0; y < flat.height; ++y) {
        for (int x = 0; x < flat.width; ++x) {
            const std::uint8_t pixel[4] = {200, 17, 96, 255};
            std::copy_n(pixel, 4, flat.at(x, y));
        }
    }
    const Plane out = resized(flat, c.to_width, c.to_height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const std::vector<int> got(out.at(x, y), out.at(x, y) + 4);
            ASSERT_EQ(got, (std::vector<int>{200, 17, 96, 255})) << "at " << x << "," << y;
        }
    }
}

// A thin line on grey stays where it was: the centre of what it becomes, weighed by
// brightness, is at the line's centre on the target's scale. Pixel centres taken at
// x instead of x + 0.5 would move it by half a source pixel (0.2 to 0.7 target
// pixels in these shapes).
class ResizeLines : public ::testing::TestWithParam<ResizeCase>
{
};

TEST_P(ResizeLines, ThinLinesKeepTheirPlace)
{
    const ResizeCase& c = GetParam();
    const int column = c.from_width / 2 + 1;
    const int row = c.from_height / 3;
    Plane lines(c.from_width, c.from_height);
    for (int y = 0; y < lines.height; ++y) {
        for (int x = 0; x < lines.width; ++x) {
            lines.at(x, y)[0] = x == column || y == row ? 250 : 50;
            lines.at(x, y)[3] = 255;
        }
    }
    const Plane out = resized(lines, c.to_width, c.to_height);
    const double sx = double(c.to_width) / c.from_width;
    const double sy = double(c.to_height) / c.from_height;
    // Along a row and a column well away from the other line.
    const int far_row = int(((row + 0.5) * sy + out.height) / 2);
    const int far_column = int((column + 0.5) * sx) / 2;
    const auto centre = [](auto value, int count) {
        double sum = 0;
        double weight = 0;
        for (int i = 0; i < count; ++i) {
            const double w = value(i) - 50; // the filter's negative lobes count too
            sum += w * (i + 0.5);
            weight += w;
        }
        return sum / weight;
    };
    EXPECT_NEAR(centre([&](int x) { return int(out.at(x, far_row)[0]); }, out.width), (column + 0.5) * sx,
                0.1);
    EXPECT_NEAR(centre([&](int y) { return int(out.at(far_column, y)[0]); }, out.height), (row + 0.5) * sy,
                0.1);
}

const ResizeCase kShapes[] = {
    {"square_photo_squeezed_to_the_card", 800, 800, 408, 480},
    {"twelve_megapixels_decoded_at_a_quarter", 1000, 750, 408, 480},
    {"small_photo_enlarged", 300, 200, 408, 480},
    {"portrait_photo_rows_first", 500, 700, 408, 480},
    {"portrait_twelve_megapixels_at_three_eighths", 1125, 1500, 408, 480},
    {"only_the_width_changes", 600, 480, 408, 480},
    {"only_the_height_changes", 408, 900, 408, 480},
};
const ResizeCase kTinyShapes[] = {
    {"shrunk_to_a_single_pixel", 64, 48, 1, 1},
    {"one_pixel_grown", 1, 1, 40, 30},
};
const auto kShapeName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Shapes, ResizeShapes, ::testing::ValuesIn(kShapes), kShapeName);
INSTANTIATE_TEST_SUITE_P(TinyShapes, ResizeShapes, ::testing::ValuesIn(kTinyShapes), kShapeName);
// Too small to hold a line away from the borders: only the larger shapes.
INSTANTIATE_TEST_SUITE_P(Shapes, ResizeLines, ::testing::ValuesIn(kShapes), kShapeName);

// Ringing around a hard edge overshoots; with premultiplied alpha a colour above its
// alpha is no colour at all, so it is held at the alpha.
TEST(ResizeLanczos3, PremultipliedColourNeverExceedsAlpha)
{
    Plane edge(300, 40);
    for (int y = 0; y < edge.height; ++y) {
        for (int x = 0; x < edge.width; ++x) {
            const std::uint8_t v = (x / 7) % 2 ? 255 : 0; // opaque white bars on clear
            std::fill_n(edge.at(x, y), 4, v);
        }
    }
    const Plane out = resized(edge, 130, 40, Alpha::kPremultipliedLast);
    bool some_part_transparent = false;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* p = out.at(x, y);
            ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << "at " << x << "," << y;
            some_part_transparent = some_part_transparent || (p[3] > 0 && p[3] < 255);
        }
    }
    EXPECT_TRUE(some_part_transparent);
}

TEST(ResizeLanczos3, RowsFarApartInMemoryAreFollowed)
{
    // A 2x2 picture inside rows of 64 bytes, written into rows of 32.
    std::vector<std::uint8_t> source(std::size_t{64} * 2, 9);
    const std::uint8_t pixels[2][8] = {{10, 20, 30, 255, 10, 20, 30, 255},
                                       {10, 20, 30, 255, 10, 20, 30, 255}};
    std::copy_n(pixels[0], 8, source.begin());
    std::copy_n(pixels[1], 8, source.begin() + 64);
    std::vector<std::uint8_t> target(std::size_t{32} * 3, 77);
    ASSERT_TRUE(resize_lanczos3({source.data(), 2, 2, 64}, {target.data(), 3, 3, 32}));
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(std::vector<int>(target.begin() + std::ptrdiff_t{y} * 32,
                                   target.begin() + std::ptrdiff_t{y} * 32 + 12),
                  (std::vector<int>{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));
        EXPECT_EQ(target[std::size_t(y) * 32 + 12], 77); // beyond the row: untouched
    }
}

TEST(ResizeLanczos3, EmptyPicturesAreRefused)
{
    std::vector<std::uint8_t> pixels(16, 0);
    EXPECT_FALSE(resize_lanczos3({pixels.data(), 0, 2, 8}, {pixels.data(), 2, 2, 8}));
    EXPECT_FALSE(resize_lanczos3({pixels.data(), 2, 2, 8}, {pixels.data(), 2, 0, 8}));
    EXPECT_FALSE(resize_lanczos3({nullptr, 2, 2, 8}, {pixels.data(), 2, 2, 8}));
}

struct ScaleCase
{
    const char* name;
    int width, height, target_width, target_height;
    int eighths;
};
void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class JpegScale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(JpegScale, SmallestExactScaleNotBelowTheTarget)
{
    const ScaleCase& c = GetParam();
    const int m = jpeg_scale_eighths(c.width, c.height, c.target_width, c.target_height);
    EXPECT_EQ(m, c.eighths);
    // Whatever it picks, the picture it gives is never smaller than asked for.
    EXPECT_GE(c.width * m / 8, std::min(c.width, c.target_width));
    EXPECT_GE(c.height * m / 8, std::min(c.height, c.target_height));
}

INSTANTIATE_TEST_SUITE_P(
    Photos, JpegScale,
    ::testing::Values(ScaleCase{"twelve_megapixels_to_a_quarter", 4000, 3000, 816, 960, 3},
                      ScaleCase{"twelve_megapixels_to_the_card_itself", 4000, 3000, 408, 480, 2},
                      ScaleCase{"twice_the_card_exactly", 816, 960, 408, 480, 4},
                      ScaleCase{"a_side_below_twice_the_target", 1200, 900, 816, 960, 8},
                      ScaleCase{"smaller_than_the_target", 300, 200, 408, 480, 8},
                      ScaleCase{"no_exact_scale_for_odd_sides", 4001, 3001, 816, 960, 8},
                      ScaleCase{"one_side_allows_only_halves", 4000, 3002, 816, 960, 4},
                      ScaleCase{"empty_picture", 0, 0, 408, 480, 8}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::gif
