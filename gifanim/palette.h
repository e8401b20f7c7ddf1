#pragma once
// Reduces a picture to at most 256 colours for one GIF frame.

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::gif {

struct PaletteColor
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const PaletteColor&) const = default;
};

struct IndexedPicture
{
    std::vector<PaletteColor> palette; // 1 to 256 colours, each used
    std::vector<std::uint8_t> indices; // width * height, row by row
};

// `rgba` holds width * height opaque pixels, 4 bytes each (R, G, B, ignored).
// Empty when the picture is empty or the colour reduction fails.
std::optional<IndexedPicture> reduce_to_palette(const std::uint8_t* rgba, int width, int height);

} // namespace qv::gif
