#pragma once
// The coupon picture file: an uncompressed 32-bit BMP, rows stored bottom row first,
// each pixel as blue, green, red and a zero byte (the layout a screen copy of a
// 32-bit display gives). Qt's own BMP writer only writes 24 bits.

#include "common/text.h"

#include <cstdint>
#include <span>

namespace qv::coupon {

inline constexpr std::size_t kBmpHeaderSize = 54; // 14-byte file header + 40-byte info header

// The bytes of the BMP file for `width` x `height` pixels given top row first as
// 0xAARRGGBB values (QImage::Format_RGB32/ARGB32 scan lines); the alpha is dropped.
// Empty bytes for a non-positive size, fewer pixels than width x height, or a file
// that would not fit the format's 32-bit size fields.
Bytes bmp32_file(int width, int height, std::span<const std::uint32_t> top_down_argb);

} // namespace qv::coupon
