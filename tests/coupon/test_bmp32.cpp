/*
 * Checks the byte layout that bmp32_file writes. A small helper reads little-endian header fields.
 * The first group of tests builds one 408 x 480 picture and checks each header field at its
 * offset, with one test per field. The other tests check three things: pixel rows are stored
 * bottom row first as blue, green, red and a zero byte; pixels beyond width times height are
 * ignored; and an empty result is returned for bad sizes.
 */
#include "coupon/bmp32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qv::coupon {
namespace {

// Puts `size` bytes together starting at `offset`, least significant byte first. For example, the
// bytes 'B' then 'M' at offset 0 give 'B' | ('M' << 8). Because it uses file.at, an offset past
// the end throws instead of reading beyond the data.
std::uint32_t field(const Bytes& file, std::size_t offset, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(file.at(offset + i)) << (8 * i);
    }
    return value;
}

// One row of the parameter table: the offset and width in bytes of a header field, and the value
// it should hold.
struct HeaderField
{
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::uint32_t value;
};

// Lets gtest print a failing parameter by its field name instead of as raw bytes.
void PrintTo(const HeaderField& c, std::ostream* os)
{
    *os << c.name;
}

// The coupon picture: 408 x 480 at 32 bits per pixel.
class CouponHeader : public ::testing::TestWithParam<HeaderField>
{
protected:
    // Builds the 408 x 480 file once, in a function-local static, and every parameterised case
    // reads that same file.
    static const Bytes& file()
    {
        static const Bytes bytes = [] {
            std::vector<std::uint32_t> pixels(std::size_t{408} * 480, 0xFF102030u);
            return bmp32_file(408, 480, pixels);
        }();
        return bytes;
    }
};

TEST_P(CouponHeader, HoldsTheFieldValue)
{
    const HeaderField& f = GetParam();
    // 783414 is 54 header bytes plus 408 * 480 * 4 pixel bytes (783360), so this also checks that
    // there is no row padding.
    ASSERT_EQ(file().size(), 783414u);
    EXPECT_EQ(field(file(), f.offset, f.size), f.value) << f.name;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CouponHeader,
    ::testing::Values(HeaderField{"signature", 0, 2, 'B' | ('M' << 8)},
                      HeaderField{"file_size", 2, 4, 783414}, HeaderField{"reserved1", 6, 2, 0},
                      HeaderField{"reserved2", 8, 2, 0}, HeaderField{"pixel_offset", 10, 4, 54},
                      HeaderField{"info_header_size", 14, 4, 40}, HeaderField{"width", 18, 4, 408},
                      HeaderField{"height_bottom_up", 22, 4, 480}, HeaderField{"planes", 26, 2, 1},
                      HeaderField{"bits_per_pixel", 28, 2, 32}, HeaderField{"compression", 30, 4, 0},
                      HeaderField{"image_size", 34, 4, 0}, HeaderField{"x_pixels_per_metre", 38, 4, 0},
                      HeaderField{"y_pixels_per_metre", 42, 4, 0}, HeaderField{"colours_used", 46, 4, 0},
                      HeaderField{"important_colours", 50, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bmp32, RowsGoBottomFirstAsBlueGreenRedZero)
{
    // 3 x 2, top row first: every pixel distinct, alpha bytes set to see them dropped.
    const std::vector<std::uint32_t> pixels = {0xFF112233u, 0x80445566u, 0x00778899u,
                                               0xFFAABBCCu, 0xFFDDEEF0u, 0x12010203u};
    // Each pixel written as 0xAARRGGBB is stored as BB GG RR 00. For example, 0xFFAABBCC becomes
    // CC BB AA 00. The second row of the input is stored first.
    const Bytes file = bmp32_file(3, 2, pixels);
    ASSERT_EQ(file.size(), 54u + 3 * 2 * 4);
    EXPECT_EQ(field(file, 2, 4), file.size());
    EXPECT_EQ(field(file, 18, 4), 3u);
    EXPECT_EQ(field(file, 22, 4), 2u);
    const Bytes rows(file.begin() + 54, file.end());
    const Bytes expected = {
        0xCC, 0xBB, 0xAA, 0, 0xF0, 0xEE, 0xDD, 0, 0x03, 0x02, 0x01, 0, // bottom row
        0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0, 0x99, 0x88, 0x77, 0, // top row
    };
    EXPECT_EQ(rows, expected);
}

TEST(Bmp32, ExtraPixelsBeyondTheImageAreIgnored)
{
    const std::vector<std::uint32_t> pixels = {0xFF0000FFu, 0xFFFF0000u};
    const Bytes file = bmp32_file(1, 1, pixels);
    ASSERT_EQ(file.size(), 58u);
    // Only the first of the two pixels is written: 0xFF0000FF becomes FF 00 00 00, so the file is
    // 54 + 4 = 58 bytes.
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{0xFF, 0, 0, 0}));
}

TEST(Bmp32, RefusesWhatCannotBeAPicture)
{
    const std::vector<std::uint32_t> pixels(6, 0u);
    // A zero or negative size, or fewer pixels than width times height, gives an empty result
    // rather than a partial file.
    EXPECT_TRUE(bmp32_file(0, 2, pixels).empty());
    EXPECT_TRUE(bmp32_file(3, 0, pixels).empty());
    EXPECT_TRUE(bmp32_file(-3, 2, pixels).empty());
    EXPECT_TRUE(bmp32_file(4, 2, pixels).empty()); // 8 pixels needed, 6 given
    EXPECT_TRUE(bmp32_file(3, 2, {}).empty());
}

} // namespace
} // namespace qv::coupon
