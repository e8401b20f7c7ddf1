/*
 * Test pictures are drawn in memory, make_photo from a seed and make_card from fixed shapes, and
 * bmp32_bytes with write_bytes can store them as 32-bit BMP files. decode_gif replays a GIF frame
 * by frame onto one black canvas and keeps a snapshot after each frame next to that frame's header
 * values. psnr, blurred_psnr and ssim then score such a snapshot against a picture. Each of them
 * returns 0 for pictures of different sizes or a null first picture. Everything is inline, so
 * several translation units can include the header.
 */
#pragma once
// Pictures for checking animations: test pictures drawn on the spot, a 32-bit BMP
// writer, a GIF reader that plays the frames onto a canvas as a viewer would, and
// the usual distance measures (PSNR, SSIM). Shared by the tests and the benchmark.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QString>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qv::gif::test {

// Smooth gradients, soft blobs and sensor-like noise: hard for a palette.
inline QImage make_photo(int width, int height, unsigned seed)
{
    // Output depends only on size and seed. The sky's red start is 40 + seed % 60, and one mt19937
    // seeded with it drives every blob's place, radius and hue and then every noise sample.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, width * 0.3, height);
    sky.setColorAt(0, QColor(40 + int(seed % 60), 90, 170));
    sky.setColorAt(0.55, QColor(230, 190, 140));
    sky.setColorAt(1, QColor(60, 110, 50));
    p.fillRect(image.rect(), sky);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 14; ++i) {
        const QPointF c(unit(rng) * width, unit(rng) * height);
        const double r = (0.05 + 0.2 * unit(rng)) * std::min(width, height);
        QRadialGradient blob(c, r);
        blob.setColorAt(0, QColor::fromHsvF(float(unit(rng)), 0.7f, 0.9f, 0.9f));
        blob.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(blob);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, r, r);
    }
    // The painter is ended before pixels are edited through scanLine, so no painting is still open
    // on the image during that pass.
    p.end();
    // Each channel of each pixel gets its own sample with standard deviation 4, rounded and
    // clamped to 0..255.
    std::normal_distribution<double> noise(0, 4);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto n = [&](int c) { return std::clamp(int(std::lround(c + noise(rng))), 0, 255); };
            line[x] = qRgb(n(qRed(line[x])), n(qGreen(line[x])), n(qBlue(line[x])));
        }
    }
    return image;
}

// A coupon card: flat colours, a rounded price panel, antialiased text.
inline QImage make_card(int width, int height)
{
    // Nothing here is random. Shapes scale with width and height, while font sizes are fixed in
    // pixels, so text does not grow with the card.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(0, 0, width, height * 0.18), QColor(230, 40, 40));
    p.setBrush(QColor(255, 236, 200));
    p.setPen(QPen(QColor(230, 40, 40), 3));
    p.drawRoundedRect(QRectF(width * 0.08, height * 0.25, width * 0.84, height * 0.3), 18, 18);
    p.setBrush(QColor(250, 180, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(width * 0.8, height * 0.8), width * 0.1, width * 0.1);
    QFont font;
    font.setPixelSize(28);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(0, 0, width, height * 0.18), Qt::AlignCenter, QStringLiteral("优惠券 Shop Logo"));
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(QColor(230, 40, 40));
    p.drawText(QRectF(width * 0.08, height * 0.25, width * 0.84, height * 0.3), Qt::AlignCenter,
               QStringLiteral("￥50"));
    font.setPixelSize(16);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(width * 0.08, height * 0.6, width * 0.84, height * 0.3),
               Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("有效期 2024.01.01-2024.02.01 Price 129.00 after coupon 79.00 立即领取"));
    p.end();
    return image;
}

// A 32-bit uncompressed BMP (BITMAPINFOHEADER, bottom-up) whose fourth bytes are 0,
// as a screen capture in 32-bit colour comes out.
inline std::vector<std::uint8_t> bmp32_bytes(const QImage& picture)
{
    // Converting to RGB32 makes every scan line an array of QRgb. Because each pixel is 4 bytes,
    // BMP rows need no padding.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const std::uint32_t w = std::uint32_t(image.width());
    const std::uint32_t h = std::uint32_t(image.height());
    const std::uint32_t data_size = w * h * 4;
    // Zero filling leaves every unset header field at 0, including compression 0 (uncompressed
    // pixels), the resolution and the palette counts.
    std::vector<std::uint8_t> out(54 + data_size, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + data_size);
    // Pixels start at byte 54, after the 14-byte file header and the 40-byte info header, so a 2 ×
    // 1 picture makes a 62-byte file.
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    // A positive height marks the rows as bottom-up, which is why the loop below starts from the
    // last scan line.
    put32(22, h);
    out[26] = 1;  // planes
    out[28] = 32; // bits per pixel
    put32(34, data_size);
    std::size_t at = 54;
    for (int y = int(h) - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (std::uint32_t x = 0; x < w; ++x) {
            out[at++] = std::uint8_t(qBlue(line[x]));
            out[at++] = std::uint8_t(qGreen(line[x]));
            out[at++] = std::uint8_t(qRed(line[x]));
            out[at++] = 0;
        }
    }
    return out;
}

inline bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // create_directories throws on failure. After it, a failed open or write leaves the stream
    // failed and the result false.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// One frame's header values as read from the file: its place and size on the logical screen, its
// delay in hundredths of a second, giflib's disposal mode and its transparent index, which is -1
// for none.
struct GifFrame
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int delay_cs = 0;
    int disposal = 0;
    int transparent = -1;
};

struct DecodedGif
{
    bool ok = false;
    int width = 0;
    int height = 0;
    int loop_count = -1; // -1: no NETSCAPE2.0 block; 0: forever
    std::vector<GifFrame> frames;
    std::vector<QImage> shown; // the canvas as a viewer shows it after each frame
};

// Reads the file with giflib and plays it: disposal, transparency, offsets and local
// or global colour tables are honoured.
inline DecodedGif decode_gif(const std::filesystem::path& path)
{
    DecodedGif result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        return result;
    }
    // DGifSlurp loads every image and its extension blocks into memory. On failure the handle is
    // closed and the result comes back empty with ok false.
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    // The canvas starts black rather than in the file's background colour, and background disposal
    // paints black too, so undrawn areas compare as black.
    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    canvas.fill(QColor(0, 0, 0));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // giflib keeps an application identifier and its data as consecutive blocks, so block e +
        // 1 must exist. The count is the little-endian pair after a first byte of 1, for example
        // 1, 5, 0 gives 5. A later match overwrites an earlier one.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& sub = image.ExtensionBlocks[e + 1];
                if (sub.ByteCount >= 3 && sub.Bytes[0] == 1) {
                    result.loop_count = sub.Bytes[1] | (sub.Bytes[2] << 8);
                }
            }
        }
        // Presetting the transparent index keeps -1 when a frame has no graphics control block.
        // The call's result is not checked, so delay and disposal then stay 0.
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        GifFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.delay_cs = gcb.DelayTime;
        frame.disposal = gcb.DisposalMode;
        frame.transparent = gcb.TransparentColor;
        result.frames.push_back(frame);

        // A local colour table wins over the global one. With neither, every pixel of the frame is
        // skipped.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // The canvas from before this frame is kept for DISPOSE_PREVIOUS. QImage shares data until
        // the scanLine write below detaches canvas, so before keeps the old pixels.
        const QImage before = canvas;
        for (int y = 0; y < frame.height; ++y) {
            const int cy = frame.top + y;
            if (cy < 0 || cy >= canvas.height()) {
                continue;
            }
            auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(cy));
            for (int x = 0; x < frame.width; ++x) {
                const int cx = frame.left + x;
                const int index = image.RasterBits[std::size_t(y) * frame.width + x];
                // Pixels off the canvas, transparent ones and indices past the table all leave
                // what the canvas already showed.
                if (cx < 0 || cx >= canvas.width() || index == frame.transparent || !map ||
                    index >= map->ColorCount) {
                    continue;
                }
                const GifColorType c = map->Colors[index];
                line[cx] = qRgb(c.Red, c.Green, c.Blue);
            }
        }
        // The snapshot is taken before disposal because disposal only prepares for the next frame,
        // so shown[i] is what stays visible during frame i's delay.
        result.shown.push_back(canvas);
        if (frame.disposal == DISPOSE_BACKGROUND) {
            QPainter p(&canvas);
            p.fillRect(frame.left, frame.top, frame.width, frame.height, QColor(0, 0, 0));
        } else if (frame.disposal == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    DGifCloseFile(gif, &error);
    result.ok = true;
    return result;
}

inline double psnr(const QImage& a, const QImage& b)
{
    // 0 stands for a size mismatch or a null first picture, so it reads as the worst score rather
    // than as an error.
    if (a.size() != b.size() || a.isNull()) {
        return 0;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* lx = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* ly = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            const double dr = qRed(lx[c]) - qRed(ly[c]);
            const double dg = qGreen(lx[c]) - qGreen(ly[c]);
            const double db = qBlue(lx[c]) - qBlue(ly[c]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    // The squared error is averaged over three channels of every pixel. Identical pictures give 0
    // and are reported as 99 instead of infinity, and an error of 1 gives 10 × log10(65025) ≈
    // 48.13 dB.
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Separable Gaussian filter over a plane of doubles, edges clamped.
inline std::vector<double> gaussian(const std::vector<double>& plane, int w, int h, double sigma)
{
    // The kernel reaches 3 sigma each side, so sigma 1 gives 7 taps and sigma 1.5 gives 11. sigma
    // must be positive, and plane must hold w × h values in row-major order.
    const int radius = int(std::ceil(3 * sigma));
    std::vector<double> kernel(std::size_t(2 * radius + 1));
    double total = 0;
    for (std::size_t k = 0; k < kernel.size(); ++k) {
        const int i = int(k) - radius;
        kernel[k] = std::exp(-(i * i) / (2 * sigma * sigma));
        total += kernel[k];
    }
    for (auto& k : kernel) {
        k /= total;
    }
    std::vector<double> tmp(plane.size());
    std::vector<double> out(plane.size());
    // The horizontal pass writes tmp and the vertical pass reads it, so two 1-D passes make one
    // 2-D blur. Clamping repeats edge pixels past the border.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                const int i = int(k) - radius;
                s += kernel[k] * plane[std::size_t(y) * w + std::clamp(x + i, 0, w - 1)];
            }
            tmp[std::size_t(y) * w + x] = s;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                const int i = int(k) - radius;
                s += kernel[k] * tmp[std::size_t(std::clamp(y + i, 0, h - 1)) * w + x];
            }
            out[std::size_t(y) * w + x] = s;
        }
    }
    return out;
}

inline std::vector<double> channel(const QImage& image, int which)
{
    // which values 0, 1 and 2 pick red, green and blue. Any other value gives luma with the BT.601
    // weights.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<double> plane(std::size_t(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            plane[std::size_t(y) * rgb.width() + x] =
                which == 0   ? qRed(p)
                : which == 1 ? qGreen(p)
                : which == 2 ? qBlue(p)
                             : 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
        }
    }
    return plane;
}

// PSNR after a small Gaussian blur of both pictures: dithering noise mostly cancels,
// banding and colour shifts stay.
inline double blurred_psnr(const QImage& a, const QImage& b, double sigma = 1.0)
{
    if (a.size() != b.size() || a.isNull()) {
        return 0;
    }
    const int w = a.width();
    const int h = a.height();
    double sum = 0;
    // Each colour channel is blurred separately before differencing. The 99 cap and the 0 for
    // mismatched pictures match psnr.
    for (int c = 0; c < 3; ++c) {
        const auto x = gaussian(channel(a, c), w, h, sigma);
        const auto y = gaussian(channel(b, c), w, h, sigma);
        for (std::size_t i = 0; i < x.size(); ++i) {
            sum += (x[i] - y[i]) * (x[i] - y[i]);
        }
    }
    const double mse = sum / (3.0 * w * h);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// SSIM of the luma planes with the usual 11x11 Gaussian window (sigma 1.5).
inline double ssim(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull()) {
        return 0;
    }
    const int w = a.width();
    const int h = a.height();
    const auto x = channel(a, 3);
    const auto y = channel(b, 3);
    std::vector<double> xx(x.size());
    std::vector<double> yy(x.size());
    std::vector<double> xy(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        xx[i] = x[i] * x[i];
        yy[i] = y[i] * y[i];
        xy[i] = x[i] * y[i];
    }
    // Sigma 1.5 gives the radius-5 kernel, matching the 11 × 11 window. Local means, variances and
    // the covariance come from Gaussian-weighted averages, as E[x²] − E[x]².
    const double s = 1.5;
    const auto mx = gaussian(x, w, h, s);
    const auto my = gaussian(y, w, h, s);
    const auto sxx = gaussian(xx, w, h, s);
    const auto syy = gaussian(yy, w, h, s);
    const auto sxy = gaussian(xy, w, h, s);
    // With a 255 range, c1 is 6.5025 and c2 is 58.5225. They keep the ratio defined where means or
    // variances are near 0.
    const double c1 = (0.01 * 255) * (0.01 * 255);
    const double c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double vx = sxx[i] - mx[i] * mx[i];
        const double vy = syy[i] - my[i] * my[i];
        const double cov = sxy[i] - mx[i] * my[i];
        total += ((2 * mx[i] * my[i] + c1) * (2 * cov + c2)) /
                 ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
    }
    // The result is the mean of the per-pixel map: 1 for identical luma, lower as structure
    // diverges, and it can drop below 0.
    return total / double(x.size());
}

} // namespace qv::gif::test
