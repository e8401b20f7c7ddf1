#include "gifanim/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace qv::gif {

namespace {

constexpr double kLobes = 3.0;

double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-9) {
        return 1.0;
    }
    if (x >= kLobes) {
        return 0.0;
    }
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The source pixels and weights that make each target pixel along one axis. Pixels
// are squares whose centres sit at i + 0.5 on both scales; near the borders the
// window is cut at the picture's edge and the weights that remain are normalised.
struct Taps
{
    std::vector<int> first;  // first source index of each target pixel
    std::vector<int> count;  // how many source pixels follow
    std::vector<int> offset; // where its weights start in `weights`
    std::vector<float> weights;
};

Taps taps_for(int from, int to)
{
    Taps taps;
    const double scale = double(from) / to;
    const double widen = std::max(scale, 1.0);
    const double support = kLobes * widen;
    taps.first.resize(std::size_t(to));
    taps.count.resize(std::size_t(to));
    taps.offset.resize(std::size_t(to));
    std::vector<double> w;
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * scale;
        const int begin = std::max(static_cast<int>(std::lround(centre - support)), 0);
        const int end = std::min(static_cast<int>(std::lround(centre + support)), from);
        w.clear();
        double total = 0;
        for (int j = begin; j < end; ++j) {
            w.push_back(lanczos3((j + 0.5 - centre) / widen));
            total += w.back();
        }
        taps.first[std::size_t(i)] = begin;
        taps.count[std::size_t(i)] = end - begin;
        taps.offset[std::size_t(i)] = int(taps.weights.size());
        for (const double v : w) {
            taps.weights.push_back(float(total != 0 ? v / total : 0));
        }
    }
    return taps;
}

std::uint8_t to_byte(float v)
{
    return std::uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Writes one pixel's four sums: clamped to the byte range in the float pass between,
// rounded into bytes at the end.
void put(const float* sum, float* out, Alpha)
{
    for (int c = 0; c < 4; ++c) {
        out[c] = std::clamp(sum[c], 0.0f, 255.0f);
    }
}

void put(const float* sum, std::uint8_t* out, Alpha alpha)
{
    const std::uint8_t a = to_byte(sum[3]);
    for (int c = 0; c < 3; ++c) {
        const std::uint8_t v = to_byte(sum[c]);
        out[c] = alpha == Alpha::kPremultipliedLast ? std::min(v, a) : v;
    }
    out[3] = a;
}

// Along rows: `rows` rows of `in`, each `in_stride` elements long, to rows of
// taps.first.size() pixels in `out`.
template <typename In, typename Out>
void horizontal(const In* in, std::ptrdiff_t in_stride, int rows, const Taps& taps, Out* out,
                std::ptrdiff_t out_stride, Alpha alpha)
{
    const int width = int(taps.first.size());
    for (int y = 0; y < rows; ++y) {
        const In* row = in + y * in_stride;
        Out* target = out + y * out_stride;
        for (int x = 0; x < width; ++x) {
            const float* w = taps.weights.data() + taps.offset[std::size_t(x)];
            const In* p = row + std::ptrdiff_t(taps.first[std::size_t(x)]) * 4;
            float sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < taps.count[std::size_t(x)]; ++k, p += 4) {
                for (int c = 0; c < 4; ++c) {
                    sum[c] += w[k] * float(p[c]);
                }
            }
            put(sum, target + std::ptrdiff_t(x) * 4, alpha);
        }
    }
}

// Along columns, one target row: the weighted sum of the source rows under row `y`
// of `taps`, for rows of `width` pixels.
template <typename In>
void column_sums(const In* in, std::ptrdiff_t in_stride, int width, const Taps& taps, std::size_t y,
                 std::vector<float>& sums)
{
    const std::size_t n = std::size_t(width) * 4;
    sums.assign(n, 0.0f);
    const float* w = taps.weights.data() + taps.offset[y];
    for (int k = 0; k < taps.count[y]; ++k) {
        const In* row = in + std::ptrdiff_t(taps.first[y] + k) * in_stride;
        const float weight = w[k];
        for (std::size_t i = 0; i < n; ++i) {
            sums[i] += weight * float(row[i]);
        }
    }
}

// Along columns: rows of `width` pixels of `in` to taps.first.size() rows of `out`.
template <typename In, typename Out>
void vertical(const In* in, std::ptrdiff_t in_stride, int width, const Taps& taps, Out* out,
              std::ptrdiff_t out_stride, Alpha alpha)
{
    std::vector<float> sums;
    for (std::size_t y = 0; y < taps.first.size(); ++y) {
        column_sums(in, in_stride, width, taps, y, sums);
        Out* target = out + std::ptrdiff_t(y) * out_stride;
        for (std::size_t i = 0; i < sums.size(); i += 4) {
            put(sums.data() + i, target + i, alpha);
        }
    }
}

} // namespace

bool resize_lanczos3(PixelsIn in, PixelsOut out, Alpha alpha)
{
    if (!in.data || !out.data || in.width <= 0 || in.height <= 0 || out.width <= 0 || out.height <= 0) {
        return false;
    }
    if (in.width == out.width && in.height == out.height) {
        for (int y = 0; y < in.height; ++y) {
            std::copy_n(in.data + y * in.stride, std::size_t(in.width) * 4, out.data + y * out.stride);
        }
        return true;
    }
    const Taps across = taps_for(in.width, out.width);
    const Taps down = taps_for(in.height, out.height);
    if (in.height == out.height) {
        horizontal(in.data, in.stride, in.height, across, out.data, out.stride, alpha);
        return true;
    }
    if (in.width == out.width) {
        vertical(in.data, in.stride, in.width, down, out.data, out.stride, alpha);
        return true;
    }
    // The axis that shrinks less goes first, and the pass between is held to the byte
    // range, as ImageMagick's resize does: on photos the two then agree to within
    // rounding, and where ringing is strong (noise) to about 56 dB.
    if (double(out.width) / in.width > double(out.height) / in.height) {
        // Rows first: the source rows filtered along keep only as long as some
        // target row still needs them, in a ring as deep as the widest column window.
        const std::ptrdiff_t stride = std::ptrdiff_t(out.width) * 4;
        const int depth = *std::max_element(down.count.begin(), down.count.end());
        std::vector<float> ring(std::size_t(depth) * std::size_t(stride));
        std::vector<float> sums(static_cast<std::size_t>(stride));
        int next = 0; // the next source row to filter along
        for (std::size_t y = 0; y < down.first.size(); ++y) {
            const int first = down.first[y];
            for (; next < first + down.count[y]; ++next) {
                horizontal(in.data + next * in.stride, 0, 1, across, ring.data() + (next % depth) * stride, 0,
                           alpha);
            }
            std::fill(sums.begin(), sums.end(), 0.0f);
            const float* w = down.weights.data() + down.offset[y];
            for (int k = 0; k < down.count[y]; ++k) {
                const float* row = ring.data() + ((first + k) % depth) * stride;
                for (std::size_t i = 0; i < sums.size(); ++i) {
                    sums[i] += w[k] * row[i];
                }
            }
            std::uint8_t* target = out.data + std::ptrdiff_t(y) * out.stride;
            for (std::size_t i = 0; i < sums.size(); i += 4) {
                put(sums.data() + i, target + i, alpha);
            }
        }
    } else {
        // Columns first needs only one row between the passes: each target row is
        // summed down the source, then along itself.
        std::vector<float> sums;
        std::vector<float> between(std::size_t(in.width) * 4);
        for (int y = 0; y < out.height; ++y) {
            column_sums(in.data, in.stride, in.width, down, std::size_t(y), sums);
            for (std::size_t i = 0; i < sums.size(); i += 4) {
                put(sums.data() + i, between.data() + i, alpha);
            }
            horizontal(between.data(), 0, 1, across, out.data + std::ptrdiff_t(y) * out.stride, 0, alpha);
        }
    }
    return true;
}

int jpeg_scale_eighths(int width, int height, int target_width, int target_height)
{
    if (width <= 0 || height <= 0) {
        return 8;
    }
    for (int m = 1; m < 8; ++m) {
        if ((width * m) % 8 != 0 || (height * m) % 8 != 0) {
            continue;
        }
        const int w = width * m / 8;
        const int h = height * m / 8;
        if (w < target_width || h < target_height) {
            continue;
        }
        // Asked for w x h, Qt's reader picks M as the ceiling of 8 over the smaller
        // ratio, in floating point: a size it would round to another M would be
        // decoded larger and smoothed down, so it is not asked for.
        const double ratio = std::min(double(width) / w, double(height) / h);
        if (int(std::ceil(8.0 / ratio)) == m) {
            return m;
        }
    }
    return 8;
}

} // namespace qv::gif
