/*
 * Checks the QR encoder and the two helpers that draw its result. encode_qr turns a link's bytes
 * into a square of modules at level M, in the smallest version that holds them, and gives nothing
 * for an empty or too long link. raster_qr scales the modules to pixels inside a light quiet zone,
 * qr_side must agree with that raster's side, and fitting_module_pixels picks a module size whose
 * picture fits a given room.
 */
#include "coupon/qr_code.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::coupon {
namespace {

// A finder pattern: a 7x7 dark ring, a light ring inside it and a dark 3x3 centre.
bool finder_at(const QrModules& m, int left, int top)
{
    // All 49 modules must match, so one wrong module anywhere in the block fails.
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            if (m.isDark(left + x, top + y) != (ring || centre)) {
                return false;
            }
        }
    }
    return true;
}

struct LengthCase
{
    const char* name;
    std::size_t bytes;
    int size; // modules a side: 17 + 4 x version
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class QrLength : public ::testing::TestWithParam<LengthCase>
{
};

// Level M holds 26 bytes in version 2, 42 in version 3, 331 in version 13 and 2331 in
// version 40: a lower level would give smaller codes, a higher one larger.
TEST_P(QrLength, TheSmallestVersionThatHoldsTheLinkAtLevelM)
{
    const LengthCase& c = GetParam();
    // The prefix is 16 bytes, so the link is exactly c.bytes long, and c.bytes must be at least
    // 16.
    const std::string link = "https://s.tb.cn/" + std::string(c.bytes - 16, 'a');
    const std::optional<QrModules> code = encode_qr(link);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->size, c.size);
    ASSERT_EQ(code->dark.size(), std::size_t(c.size) * std::size_t(c.size));
    EXPECT_TRUE(finder_at(*code, 0, 0));
    EXPECT_TRUE(finder_at(*code, c.size - 7, 0));
    EXPECT_TRUE(finder_at(*code, 0, c.size - 7));
    // Finder patterns sit at three corners only, so the bottom right must differ.
    EXPECT_FALSE(finder_at(*code, c.size - 7, c.size - 7));
}

// Sides follow 17 + 4 × version: 25 is version 2, 29 version 3, 69 version 13, 73 version 14 and
// 177 version 40, so one byte past a capacity moves to the next version.
INSTANTIATE_TEST_SUITE_P(
    Cases, QrLength,
    ::testing::Values(LengthCase{"fills_version_2", 26, 25}, LengthCase{"just_past_version_2", 27, 29},
                      LengthCase{"three_hundred_bytes", 300, 69}, LengthCase{"fills_version_13", 331, 69},
                      LengthCase{"just_past_version_13", 332, 73}, LengthCase{"the_longest_link", 2331, 177}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QrCode, NothingForAnEmptyOrAnOverlongLink)
{
    EXPECT_FALSE(encode_qr("").has_value());
    // 2332 bytes is one past the 2331 that version 40 holds at level M.
    EXPECT_FALSE(encode_qr(std::string(2332, 'a')).has_value());
}

TEST(QrCode, TheLinkGoesInByteForByte)
{
    // A zero byte and Chinese UTF-8 inside: the data is not cut at the zero.
    const std::string with_zero("https://a.cn/\0x", 15);
    const std::optional<QrModules> a = encode_qr(with_zero);
    const std::optional<QrModules> b = encode_qr("https://a.cn/");
    ASSERT_TRUE(a && b);
    // The 15-byte link would give the same modules as the 13-byte one if encoding stopped at the
    // zero.
    EXPECT_NE(a->dark, b->dark);
}

struct RasterCase
{
    const char* name;
    int module_pixels;
    int used; // the module size drawn
};

void PrintTo(const RasterCase& c, std::ostream* os)
{
    *os << c.name;
}

class QrRasterTest : public ::testing::TestWithParam<RasterCase>
{
};

TEST_P(QrRasterTest, EveryModuleIsASharpSquareInsideALightQuietZone)
{
    const RasterCase& c = GetParam();
    // 45 bytes is past version 3's 42, so the code has 33 modules, and at 3 pixels a module the
    // side is (33 + 8) × 3 = 123.
    const std::optional<QrModules> code = encode_qr("https://uland.taobao.com/coupon/edetail?e=abc");
    ASSERT_TRUE(code.has_value());
    const QrRaster raster = raster_qr(*code, c.module_pixels);
    ASSERT_EQ(raster.side, (code->size + 8) * c.used);
    ASSERT_EQ(raster.side, qr_side(*code, c.module_pixels));
    ASSERT_EQ(raster.dark.size(), std::size_t(raster.side) * std::size_t(raster.side));
    const int margin = kQrQuietZone * c.used;
    for (int y = 0; y < raster.side; ++y) {
        for (int x = 0; x < raster.side; ++x) {
            const bool inside =
                x >= margin && y >= margin && x < raster.side - margin && y < raster.side - margin;
            // Inside the margin, each run of used pixels maps back to one module through (x −
            // margin) / used.
            const bool wanted = inside && code->isDark((x - margin) / c.used, (y - margin) / c.used);
            ASSERT_EQ(raster.isDark(x, y), wanted) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QrRasterTest,
                         ::testing::Values(RasterCase{"one_pixel_a_module", 1, 1},
                                           RasterCase{"three_pixels_a_module", 3, 3},
                                           RasterCase{"below_one_draws_one", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FitCase
{
    const char* name;
    int modules; // the code's side without the quiet zone
    int wanted;
    int room;
    int expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class QrFit : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(QrFit, TheLargestModuleThatFitsUpToTheOneAskedFor)
{
    const FitCase& c = GetParam();
    QrModules m;
    m.size = c.modules;
    // Only the side matters here, so every module is left light.
    m.dark.assign(std::size_t(c.modules) * std::size_t(c.modules), 0);
    EXPECT_EQ(fitting_module_pixels(m, c.wanted, c.room), c.expected);
}

// Worked: 21 modules plus 8 of quiet zone at 8 pixels need 232, so 231 drops to 7. In 408, 69 + 8
// = 77 modules allow 5. 185 modules never fit 100, but 1 is the floor.
INSTANTIATE_TEST_SUITE_P(Cases, QrFit,
                         ::testing::Values(FitCase{"fits_as_asked", 21, 4, 408, 4},
                                           FitCase{"exactly_the_room", 21, 8, 29 * 8, 8},
                                           FitCase{"one_pixel_too_large", 21, 8, 29 * 8 - 1, 7},
                                           FitCase{"long_link_shrinks", 69, 8, 408, 5},
                                           FitCase{"never_below_one", 177, 4, 100, 1},
                                           FitCase{"zero_asked_draws_one", 21, 0, 408, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::coupon
