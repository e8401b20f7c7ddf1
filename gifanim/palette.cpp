#include "gifanim/palette.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace qv::gif {

namespace {

// libimagequant chooses the colours from one pixel in nine (a staggered pattern):
// the colours are refined against every pixel afterwards, which makes up for what
// the sample and the faster setting miss (measured: under 0.2 dB) at a third of the
// time of speed 4 on all pixels.
constexpr int kQuantiseSpeed = 6;
constexpr int kSampleStep = 3;
constexpr std::int64_t kSampleFromPixels = std::int64_t{128} * 128;

// Share of each pixel's error carried to its neighbours. Full error diffusion gives
// the smoothest gradients but visible grain, none gives bands; measured on photos
// and coupon cards, 0.65 keeps both the PSNR and the PSNR of a blurred copy (which
// shows banding) at or above what the common GIF tools reach.
constexpr float kDitherStrength = 0.65f;
// Accumulated error beyond this only smears colours across edges.
constexpr float kErrorLimit = 48.0f;

// libimagequant spreads its work over OpenMP threads. For a sample this small the
// threads cost more than they save, and they spin on a busy machine; the setting is
// the calling thread's own and is put back afterwards.
class SingleThreaded final
{
public:
    SingleThreaded() : previous_(omp_get_max_threads()) { omp_set_num_threads(1); }
    ~SingleThreaded() { omp_set_num_threads(previous_); }
    SingleThreaded(const SingleThreaded&) = delete;
    SingleThreaded& operator=(const SingleThreaded&) = delete;

private:
    int previous_;
};

struct LiqAttrDeleter
{
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct LiqImageDeleter
{
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct LiqResultDeleter
{
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

std::vector<PaletteColor> initial_palette(const std::uint8_t* rgba, int width, int height)
{
    std::vector<std::uint8_t> sample;
    const std::uint8_t* pixels = rgba;
    int w = width;
    int h = height;
    if (std::int64_t(width) * height >= kSampleFromPixels) {
        // A side shorter than the step (a 2x8192 strip) still gets one sample across,
        // staggered over the pixels it has.
        w = std::max(1, width / kSampleStep);
        h = std::max(1, height / kSampleStep);
        sample.resize(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int from_x = std::min(kSampleStep * x + y % kSampleStep, width - 1);
                const int from_y = std::min(kSampleStep * y + x % kSampleStep, height - 1);
                const std::size_t from = (std::size_t(from_y) * width + std::size_t(from_x)) * 4;
                std::copy_n(rgba + from, 4, sample.begin() + (std::ptrdiff_t(y) * w + x) * 4);
            }
        }
        pixels = sample.data();
    }
    const SingleThreaded single_threaded;
    std::unique_ptr<liq_attr, LiqAttrDeleter> attr(liq_attr_create());
    if (!attr || liq_set_speed(attr.get(), kQuantiseSpeed) != LIQ_OK) {
        return {};
    }
    std::unique_ptr<liq_image, LiqImageDeleter> image(liq_image_create_rgba(attr.get(), pixels, w, h, 0));
    liq_result* raw = nullptr;
    if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
        return {};
    }
    std::unique_ptr<liq_result, LiqResultDeleter> result(raw);
    const liq_palette* palette = liq_get_palette(result.get());
    std::vector<PaletteColor> colors;
    for (unsigned i = 0; palette && i < palette->count; ++i) {
        colors.push_back(PaletteColor{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    }
    return colors;
}

// Nearest palette colour through a 32x32x32 grid of the colour cube. Each cell keeps
// the colours that can be nearest to some point inside it, worked out on first use
// from per-axis distance tables.
class NearestColor final
{
public:
    explicit NearestColor(const std::vector<PaletteColor>& palette)
        : palette_(palette), near_(), far_(), candidates_()
    {
        const std::size_t n = palette.size();
        for (int axis = 0; axis < 3; ++axis) {
            near_[axis].resize(kSide * n);
            far_[axis].resize(kSide * n);
            for (int cell = 0; cell < kSide; ++cell) {
                const int low = cell << kShift;
                const int high = low + (1 << kShift) - 1;
                for (std::size_t i = 0; i < n; ++i) {
                    const int v = axis == 0 ? palette[i].r : axis == 1 ? palette[i].g : palette[i].b;
                    const int inside = std::clamp(v, low, high);
                    const int outside = std::max(std::abs(v - low), std::abs(v - high));
                    near_[axis][std::size_t(cell) * n + i] = (v - inside) * (v - inside);
                    far_[axis][std::size_t(cell) * n + i] = outside * outside;
                }
            }
        }
    }

    int find(const float value[3])
    {
        const int cells[3] = {int(value[0]) >> kShift, int(value[1]) >> kShift, int(value[2]) >> kShift};
        const std::size_t cell =
            (std::size_t(cells[0]) << (2 * kBits)) | (std::size_t(cells[1]) << kBits) | std::size_t(cells[2]);
        if (start_[cell] < 0) {
            build(cell, cells);
        }
        const auto begin = candidates_.begin() + start_[cell];
        const auto end = begin + count_[cell];
        int best = *begin;
        float best_distance = distance(value, palette_[std::size_t(best)]);
        for (auto it = begin + 1; it != end; ++it) {
            const float d = distance(value, palette_[*it]);
            if (d < best_distance) {
                best_distance = d;
                best = *it;
            }
        }
        return best;
    }

private:
    static constexpr int kBits = 5;
    static constexpr int kShift = 8 - kBits;
    static constexpr int kSide = 1 << kBits;

    static float distance(const float v[3], PaletteColor c)
    {
        const float dr = v[0] - float(c.r);
        const float dg = v[1] - float(c.g);
        const float db = v[2] - float(c.b);
        return dr * dr + dg * dg + db * db;
    }

    // A colour can be nearest to a point of the cell only when its distance to the
    // cell's box is within the smallest distance any colour has to the box's far corner.
    void build(std::size_t cell, const int cells[3])
    {
        const std::size_t n = palette_.size();
        const int* near[3];
        const int* far[3];
        for (int axis = 0; axis < 3; ++axis) {
            near[axis] = near_[axis].data() + std::size_t(cells[axis]) * n;
            far[axis] = far_[axis].data() + std::size_t(cells[axis]) * n;
        }
        int bound = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < n; ++i) {
            bound = std::min(bound, far[0][i] + far[1][i] + far[2][i]);
        }
        start_[cell] = std::int32_t(candidates_.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (near[0][i] + near[1][i] + near[2][i] <= bound) {
                candidates_.push_back(std::uint8_t(i));
            }
        }
        count_[cell] = std::uint16_t(candidates_.size() - std::size_t(start_[cell]));
    }

    const std::vector<PaletteColor>& palette_;
    std::array<std::vector<int>, 3> near_;
    std::array<std::vector<int>, 3> far_;
    std::vector<std::int32_t> start_ = std::vector<std::int32_t>(std::size_t(1) << (3 * kBits), -1);
    std::vector<std::uint16_t> count_ = std::vector<std::uint16_t>(std::size_t(1) << (3 * kBits), 0);
    std::vector<std::uint8_t> candidates_;
};

// Serpentine Floyd-Steinberg over the palette. `targets` collects, per colour, the
// sum of the (error-corrected) values it stood for and their count.
void diffuse(const std::uint8_t* rgba, int width, int height, const std::vector<PaletteColor>& palette,
             std::vector<std::uint8_t>& indices, std::vector<std::array<double, 4>>& targets)
{
    NearestColor nearest(palette);
    targets.assign(palette.size(), {0, 0, 0, 0});
    // Errors of this row and the next, one pixel of margin at each end.
    std::vector<float> here(std::size_t(width + 2) * 3, 0.0f);
    std::vector<float> below(here.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        const bool backwards = (y & 1) != 0;
        const int step = backwards ? -1 : 1;
        std::fill(below.begin(), below.end(), 0.0f);
        const std::uint8_t* row = rgba + std::size_t(y) * width * 4;
        for (int i = 0; i < width; ++i) {
            const int x = backwards ? width - 1 - i : i;
            const std::size_t at = std::size_t(x + 1) * 3;
            float value[3];
            for (int c = 0; c < 3; ++c) {
                const float error = std::clamp(here[at + std::size_t(c)], -kErrorLimit, kErrorLimit);
                value[c] = std::clamp(float(row[std::size_t(x) * 4 + std::size_t(c)]) + error, 0.0f, 255.0f);
            }
            const int index = nearest.find(value);
            indices[std::size_t(y) * width + std::size_t(x)] = std::uint8_t(index);
            const PaletteColor chosen = palette[std::size_t(index)];
            const float picked[3] = {float(chosen.r), float(chosen.g), float(chosen.b)};
            auto& target = targets[std::size_t(index)];
            const std::size_t ahead = std::size_t(x + 1 + step) * 3;
            const std::size_t behind = std::size_t(x + 1 - step) * 3;
            for (int c = 0; c < 3; ++c) {
                target[std::size_t(c)] += value[c];
                const float e = (value[c] - picked[c]) * kDitherStrength;
                here[ahead + std::size_t(c)] += e * (7.0f / 16);
                below[behind + std::size_t(c)] += e * (3.0f / 16);
                below[at + std::size_t(c)] += e * (5.0f / 16);
                below[ahead + std::size_t(c)] += e * (1.0f / 16);
            }
            target[3] += 1;
        }
        std::swap(here, below);
    }
}

std::uint8_t rounded(double v)
{
    return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

std::optional<IndexedPicture> reduce_to_palette(const std::uint8_t* rgba, int width, int height)
{
    if (!rgba || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    std::vector<PaletteColor> palette = initial_palette(rgba, width, height);
    if (palette.empty()) {
        return std::nullopt;
    }
    IndexedPicture picture;
    picture.indices.resize(std::size_t(width) * height);
    std::vector<std::array<double, 4>> targets;

    // One round of refinement: each colour moves to the mean of what it was chosen
    // for, then the picture is diffused again over the moved colours.
    diffuse(rgba, width, height, palette, picture.indices, targets);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (const double n = targets[i][3]; n > 0) {
            palette[i] = PaletteColor{rounded(targets[i][0] / n), rounded(targets[i][1] / n),
                                      rounded(targets[i][2] / n)};
        }
    }
    diffuse(rgba, width, height, palette, picture.indices, targets);

    // Unused colours go, so a plain card gets a small colour table.
    std::array<int, 256> renumber{};
    renumber.fill(-1);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (targets[i][3] > 0) {
            renumber[i] = int(picture.palette.size());
            picture.palette.push_back(palette[i]);
        }
    }
    for (auto& index : picture.indices) {
        index = std::uint8_t(renumber[index]);
    }
    return picture;
}

} // namespace qv::gif
