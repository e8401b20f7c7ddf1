/*
 * Builds an uncompressed 32-bit BMP file in memory from top-down 0xAARRGGBB pixels. Two
 * little-endian writers lay down the 14-byte file header and the 40-byte info header. The pixel
 * rows then follow in reverse order, each pixel as blue, green, red and a zero byte.
 */
#include "coupon/bmp32.h"

#include <limits>

namespace qv::coupon {

namespace {

// Low byte first, as every BMP header field is stored: 0x0102 goes out as 02 01.
void put16(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

} // namespace

Bytes bmp32_file(int width, int height, std::span<const std::uint32_t> top_down_argb)
{
    if (width <= 0 || height <= 0) {
        return {};
    }
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    // 32 bits per pixel: every row is already a multiple of 4 bytes, no padding.
    const std::uint64_t stride = ((w * 32 + 31) >> 5) << 2;
    // The stride always works out to width × 4, so a 2 × 3 picture has 24 pixel bytes and a file
    // of 24 + 54 = 78 bytes.
    const std::uint64_t image_size = stride * h;
    // Both sizes are worked in 64 bits, so the sum cannot wrap before it is compared. The pixel
    // count is checked because the row subspans below take w × h values from the span.
    if (image_size + kBmpHeaderSize > std::numeric_limits<std::uint32_t>::max() ||
        top_down_argb.size() < w * h) {
        return {};
    }

    Bytes out;
    out.reserve(static_cast<std::size_t>(kBmpHeaderSize + image_size));
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<std::uint32_t>(kBmpHeaderSize + image_size));
    put16(out, 0);
    put16(out, 0);
    put32(out, static_cast<std::uint32_t>(kBmpHeaderSize));
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height)); // positive: bottom row first
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // uncompressed
    put32(out, 0); // image size: may be 0 for uncompressed pictures
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    // The post-decrement test enters with h − 1 and stops after row 0, so the unsigned counter
    // never has to go below zero.
    for (std::uint64_t row = h; row-- > 0;) {
        const auto line =
            top_down_argb.subspan(static_cast<std::size_t>(row * w), static_cast<std::size_t>(w));
        for (const std::uint32_t argb : line) {
            out.push_back(static_cast<std::uint8_t>(argb & 0xFF));
            out.push_back(static_cast<std::uint8_t>((argb >> 8) & 0xFF));
            out.push_back(static_cast<std::uint8_t>((argb >> 16) & 0xFF));
            out.push_back(0);
        }
    }
    return out;
}

} // namespace qv::coupon
