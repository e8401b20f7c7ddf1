#pragma once
// The QR code of the promoter's link on the card: the code's modules from libqrencode,
// and the code drawn as crisp black and white pixels around a quiet zone.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::coupon {

// The light margin every scanner needs around the code, in modules.
inline constexpr int kQrQuietZone = 4;

// The code's modules, without the quiet zone: `size` x `size`, row by row.
struct QrModules
{
    int size = 0;
    std::vector<std::uint8_t> dark; // 1 for a dark module

    bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x] != 0; }
};

// The code of `utf8` (bytes as they are, error correction level M, the smallest version
// that holds them). Nothing for an empty text or one too long for any version.
std::optional<QrModules> encode_qr(std::string_view utf8);

// The code with its quiet zone, `module_pixels` pixels a module (at least 1): a square
// of side pixel_side(), top row first, one byte a pixel, 1 for dark.
struct QrRaster
{
    int side = 0;
    std::vector<std::uint8_t> dark;

    bool isDark(int x, int y) const { return dark[static_cast<std::size_t>(y) * side + x] != 0; }
};
QrRaster raster_qr(const QrModules& modules, int module_pixels);

// The side in pixels of `modules` drawn at `module_pixels`, quiet zone included.
int qr_side(const QrModules& modules, int module_pixels);

// The module size the card uses: the size asked for, made smaller while the code would
// not fit into a square of `room` pixels, but never below 1.
int fitting_module_pixels(const QrModules& modules, int wanted, int room);

} // namespace qv::coupon
