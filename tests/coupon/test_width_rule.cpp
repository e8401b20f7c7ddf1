/*
 * Tests the coupon width rules. point_size turns a font's pixel height into points through
 * mul_div, label_width multiplies a caption's byte count by its point size, and centred_left
 * halves the space left beside a label. The point-size rows run as one parameterised suite named
 * from each row, while the other rules are checked directly for rounding, overflow and failure
 * values.
 */
#include "coupon/width_rule.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::coupon {
namespace {

// One point-size row. Its name becomes the generated test name, so it must be unique in the suite
// and hold only letters, digits and underscores.
struct PointCase
{
    const char* name;
    int pixels;
    int dpi;
    int points;
};

// gtest calls PrintTo to show a parameter, so a failing row reports its name instead of raw bytes.
void PrintTo(const PointCase& c, std::ostream* os)
{
    *os << c.name;
}

class PointSize : public ::testing::TestWithParam<PointCase>
{
};

TEST_P(PointSize, ConvertsCharacterHeightLikeMulDiv)
{
    const PointCase& c = GetParam();
    EXPECT_EQ(point_size(c.pixels, c.dpi), c.points);
}

INSTANTIATE_TEST_SUITE_P(CardFonts, PointSize,
                         ::testing::Values(PointCase{"shop_name_21px_at_96", 21, 96, 16},
                                           PointCase{"coupon_value_48px_at_96", 48, 96, 36},
                                           PointCase{"price_after_32px_at_96", 32, 96, 24},
                                           PointCase{"currency_20px_at_96", 20, 96, 15},
                                           PointCase{"title_19px_at_96", 19, 96, 14},
                                           PointCase{"watermark_16px_at_96", 16, 96, 12},
                                           // A Windows font height is negative for a character height.
                                           PointCase{"negative_height_counts_its_size", -21, 96, 16},
                                           PointCase{"21px_at_120_is_narrower", 21, 120, 13},
                                           // 14 px is 10.5 points: the half goes up.
                                           PointCase{"small_14px_at_96_half_rounds_up", 14, 96, 11},
                                           PointCase{"exact_half_rounds_up", 1, 144, 1},
                                           PointCase{"below_half_rounds_down", 13, 96, 10},
                                           PointCase{"zero_dpi_is_mul_div_failure", 21, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every sign combination of 5 × 1 / 2 = 2.5 rounds away from zero to ±3, while 1/3 and 2/3 round
// to the nearer whole number.
TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsOverflow)
{
    EXPECT_EQ(mul_div(5, 1, 2), 3);
    EXPECT_EQ(mul_div(-5, 1, 2), -3);
    EXPECT_EQ(mul_div(5, -1, 2), -3);
    EXPECT_EQ(mul_div(5, 1, -2), -3);
    EXPECT_EQ(mul_div(-5, 1, -2), 3);
    EXPECT_EQ(mul_div(1, 1, 3), 0);
    EXPECT_EQ(mul_div(2, 1, 3), 1);
    // The product is taken on 64 bits before dividing.
    EXPECT_EQ(mul_div(std::numeric_limits<int>::max(), 4, 8), std::numeric_limits<int>::max() / 2 + 1);
    // Above, max × 4 is 8589934588, and divided by 8 it is 1073741823.5, rounded up to max / 2 +
    // 1. Here max × 2 does not fit an int and, like the zero divisor below, yields -1.
    EXPECT_EQ(mul_div(std::numeric_limits<int>::max(), 2, 1), -1);
    EXPECT_EQ(mul_div(7, 7, 0), -1);
}

// The width is clamped: a zero or negative point size gives 0, and 2^40 bytes × 36 saturates at
// int's maximum instead of wrapping.
TEST(LabelWidth, IsBytesTimesPoints)
{
    EXPECT_EQ(label_width(8, 16), 128); // "店铺标题" in 宋体 21 px
    EXPECT_EQ(label_width(8, 11), 88);  // "现价：99"
    EXPECT_EQ(label_width(6, 11), 66);  // "现价：" alone
    EXPECT_EQ(label_width(0, 16), 0);
    EXPECT_EQ(label_width(12, 0), 0);
    EXPECT_EQ(label_width(12, -1), 0); // a failed point size gives no negative width
    EXPECT_EQ(label_width(std::size_t{1} << 40, 36), std::numeric_limits<int>::max());
}

// Integer division truncates toward zero, so (408 − 128) / 2 = 140 and (408 − 429) / 2 = -10.
TEST(CentredLeft, HalvesTheDifferenceTowardZero)
{
    EXPECT_EQ(centred_left(408, 128), 140);
    EXPECT_EQ(centred_left(408, 0), 204);
    EXPECT_EQ(centred_left(408, 129), 139); // 279 / 2 = 139.5
    EXPECT_EQ(centred_left(408, 429), -10); // -21 / 2 = -10.5: toward zero, not -11
    EXPECT_EQ(centred_left(408, 430), -11);
    EXPECT_EQ(centred_left(408, std::numeric_limits<int>::max()),
              (408 - std::numeric_limits<int>::max()) / 2);
    // 0 − INT_MIN is 2147483648, which does not fit an int, yet the result is its half, so the
    // difference is formed in a wider type.
    EXPECT_EQ(centred_left(0, std::numeric_limits<int>::min()), 1073741824);
}

} // namespace
} // namespace qv::coupon
