#pragma once
// Picture resizing with a Lanczos-3 filter (a sinc windowed by a wider sinc, three
// lobes each side), separable: along one axis, then the other.
// A shrink widens the filter to the footprint of each target pixel, so detail finer
// than the target can show comes out as its average instead of moiré or grain.

#include <cstddef>
#include <cstdint>

namespace qv::gif {

// Pixels of four bytes each, rows `stride` bytes apart. Each byte of a pixel is
// filtered on its own, so RGBA, BGRA and Qt's 32-bit layouts all work alike.
struct PixelsIn
{
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

struct PixelsOut
{
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// Whether the fourth byte of each pixel is an alpha that the other three are
// premultiplied by: the filter's overshoot must then not leave a colour above it.
enum class Alpha {
    kNone,
    kPremultipliedLast,
};

// Resizes `in` to the size of `out` (either way, each axis on its own). False when
// either picture is empty.
bool resize_lanczos3(PixelsIn in, PixelsOut out, Alpha alpha = Alpha::kNone);

// JPEG decoders scale by M/8 (M = 1..8) while decoding, far faster than decoding
// whole and shrinking. The smallest M whose output, ceil(side * M / 8) in libjpeg, is
// exact on both sides and still at least the target; 8 when no smaller one is.
int jpeg_scale_eighths(int width, int height, int target_width, int target_height);

} // namespace qv::gif
