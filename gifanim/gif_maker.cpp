#include "gifanim/gif_maker.h"

#include "common/files.h"
#include "common/paths.h"
#include "gifanim/palette.h"
#include "gifanim/picture_scale.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qv::gif {

namespace {

namespace fs = std::filesystem;

// Review photos are a few megapixels; anything far beyond is a damaged or hostile
// header and must not make us allocate gigabytes.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxPixels = 40'000'000;
constexpr std::uintmax_t kMaxFileBytes = 256LL * 1024 * 1024;

// Pictures kept reduced for reuse: the card of a click plus a few photos.
constexpr std::size_t kCacheEntries = 8;
constexpr qsizetype kCacheBytes = qsizetype{64} * 1024 * 1024;

// One picture at canvas size, reduced to its own palette.
struct Picture
{
    QSize size;
    QByteArray rgba;                   // opaque RGBA pixels, to recognise a repeated picture
    std::vector<GifPixelType> indices; // one palette index per pixel
    std::vector<GifColorType> palette;
};

// A picture reduced for reuse, with its source: a file's content or a picture handed in.
struct CacheEntry
{
    QByteArray file_bytes;
    QImage image;
    bool natural_size = false; // decoded at the picture's own size
    std::shared_ptr<const Picture> picture;

    qsizetype bytes() const { return file_bytes.size() + image.sizeInBytes() + picture->rgba.size(); }
};

struct Decoded
{
    QImage rgba;
    bool natural_size = false;
};

// Qt refuses to decode more than 128 MB of pixels unless told otherwise, which is below
// our own limit: 40 megapixels take 160 MB at four bytes a pixel and twice that from a
// 16-bit PNG. The limit is the process's, shared with the picture boxes.
void allow_pictures_up_to_the_limit()
{
    constexpr int kMegabytes = int((kMaxPixels * 8 + (1 << 20) - 1) >> 20);
    if (const int now = QImageReader::allocationLimit(); now != 0 && now < kMegabytes) {
        QImageReader::setAllocationLimit(kMegabytes);
    }
}

bool too_big(QSize size)
{
    return size.width() > kMaxSide || size.height() > kMaxSide ||
           qint64(size.width()) * size.height() > kMaxPixels;
}

std::optional<QByteArray> read_picture_file(const fs::path& path)
{
    const std::optional<std::string> bytes = read_native_file(path, kMaxFileBytes);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

// libjpeg fills a cut-off download with grey and reports success. The entropy-coded
// data never holds FF D9 (a data FF is stuffed as FF 00), so a JPEG whose end marker
// does not follow its first scan did not arrive whole. The segments before the scan
// are stepped over by their lengths: an EXIF thumbnail inside them has scan and end
// markers of its own.
bool is_truncated_jpeg(const QByteArray& bytes)
{
    const auto at = [&](qsizetype i) { return uchar(bytes[i]); };
    if (bytes.size() < 2 || at(0) != 0xFF || at(1) != 0xD8) {
        return false;
    }
    qsizetype pos = 2;
    while (true) {
        if (pos + 4 > bytes.size()) {
            return true; // cut before the first scan
        }
        if (at(pos) != 0xFF) {
            return false; // not a marker: the reader decides what this is
        }
        const uchar marker = at(pos + 1);
        if (marker == 0xFF) {
            ++pos; // fill byte
        } else if (marker == 0xDA) {
            break;
        } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2; // markers without a length
        } else {
            pos += 2 + ((qsizetype(at(pos + 2)) << 8) | at(pos + 3));
        }
    }
    return bytes.indexOf("\xFF\xD9", pos + 2) < 0;
}

std::uint32_t little32(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | uchar(bytes[at + i]);
    }
    return v;
}

// Qt's BMP reader shows a file cut short as a picture with blank rows. An
// uncompressed BMP must hold every row its header promises.
bool is_truncated_bmp(const QByteArray& bytes)
{
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    if (bytes.size() < 34) {
        return true;
    }
    const std::uint32_t header_size = little32(bytes, 14);
    const std::uint32_t compression = little32(bytes, 30);
    if (header_size < 40 || (compression != 0 && compression != 3)) {
        return false; // old OS/2 headers and run-length data: left to the reader
    }
    const auto width = qint64(std::int32_t(little32(bytes, 18)));
    const auto height = qint64(std::int32_t(little32(bytes, 22)));
    if (std::abs(width) > kMaxSide || std::abs(height) > kMaxSide) {
        return false; // refused for its size before any reading
    }
    const auto bits = qint64(uchar(bytes[28]) | (uchar(bytes[29]) << 8));
    const qint64 row = (std::abs(width) * bits + 31) / 32 * 4;
    return qint64(little32(bytes, 10)) + row * std::abs(height) > bytes.size();
}

// A GIF's picture is its logical screen, filled from the frames' compressed data. No LZW
// code stands for more than 4096 pixels nor takes fewer than 3 bits, so a file holds at
// most about 10923 pixels a byte: a small file that declares a large screen would only
// make us decode, scale and reduce megapixels of background.
bool gif_declares_more_than_it_holds(const QByteArray& bytes)
{
    if (bytes.size() < 10 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) {
        return false;
    }
    const qint64 width = uchar(bytes[6]) | (uchar(bytes[7]) << 8);
    const qint64 height = uchar(bytes[8]) | (uchar(bytes[9]) << 8);
    constexpr qint64 kPixelsPerByte = 4096 * 8 / 3;
    return width * height > qint64(bytes.size()) * kPixelsPerByte;
}

// Transparency has no place in a frame that covers the whole canvas: a picture whose
// alpha is 0 everywhere (a 32-bit BMP with unused fourth bytes) is opaque, any other
// is laid on white.
QImage opaque_rgba(QImage image)
{
    if (image.hasAlphaChannel()) {
        image.convertTo(QImage::Format_ARGB32);
        bool all_clear = true;
        for (int y = 0; y < image.height() && all_clear; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            all_clear = std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 0; });
        }
        if (all_clear) {
            image.reinterpretAsFormat(QImage::Format_RGB32);
        } else {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int a = qAlpha(line[x]);
                    const auto over_white = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                    line[x] = qRgb(over_white(qRed(line[x])), over_white(qGreen(line[x])),
                                   over_white(qBlue(line[x])));
                }
            }
            image.reinterpretAsFormat(QImage::Format_RGB32);
        }
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// The picture at `canvas` size (its own, `natural`, when `canvas` is empty) and opaque.
std::optional<Decoded> fit_to_canvas(QImage image, QSize natural, QSize canvas)
{
    const QSize target = canvas.isEmpty() ? natural : canvas;
    if (image.size() != target) {
        image = scaled_lanczos3(image, target);
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    return Decoded{opaque_rgba(std::move(image)), target == natural};
}

// Decodes the picture at `canvas` size (its own size when `canvas` is empty). A JPEG
// much larger than the canvas decodes at a reduced scale first.
std::optional<Decoded> decode_picture(const QByteArray& bytes, QSize canvas)
{
    if (is_truncated_jpeg(bytes) || is_truncated_bmp(bytes) || gif_declares_more_than_it_holds(bytes)) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    allow_pictures_up_to_the_limit();
    QImageReader reader(&buffer); // no format: the handlers look at the content
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.isEmpty() || too_big(size)) {
            return std::nullopt;
        }
        decode_reduced_for(reader, canvas);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || too_big(image.size())) {
        return std::nullopt;
    }
    const QSize natural = size.isValid() ? size : image.size();
    return fit_to_canvas(std::move(image), natural, canvas);
}

std::shared_ptr<const Picture> quantise(const QImage& rgba)
{
    auto picture = std::make_shared<Picture>();
    picture->size = rgba.size();
    // Format_RGBA8888 rows are exactly 4 * width bytes.
    picture->rgba = QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                               qsizetype(rgba.width()) * rgba.height() * 4);
    auto indexed = reduce_to_palette(reinterpret_cast<const std::uint8_t*>(picture->rgba.constData()),
                                     rgba.width(), rgba.height());
    if (!indexed) {
        return nullptr;
    }
    picture->indices = std::move(indexed->indices);
    for (const PaletteColor& c : indexed->palette) {
        picture->palette.push_back(GifColorType{c.r, c.g, c.b});
    }
    return picture;
}

struct FrameEntry
{
    std::shared_ptr<const Picture> picture; // null: nothing changed since the frame before
    std::uint16_t delay_cs = 0;
};

struct ByteSink
{
    std::vector<GifByteType> bytes;
};

int write_to_sink(GifFileType* gif, const GifByteType* data, int length)
{
    auto* sink = static_cast<ByteSink*>(gif->UserData);
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    return length;
}

struct ColorMapDeleter
{
    void operator()(ColorMapObject* p) const { GifFreeMapObject(p); }
};

bool put_frame(GifFileType* gif, const FrameEntry& frame, std::vector<GifPixelType>& scratch)
{
    GraphicsControlBlock gcb{};
    // Every frame stays under the next one: a "no change" frame then shows the picture
    // before it, and full frames cover the whole canvas anyway.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = frame.delay_cs;
    gcb.TransparentColor = frame.picture ? NO_TRANSPARENT_COLOR : 0;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK) {
        return false;
    }

    if (!frame.picture) {
        const GifColorType colors[2] = {{0, 0, 0}, {0, 0, 0}};
        std::unique_ptr<ColorMapObject, ColorMapDeleter> map(GifMakeMapObject(2, colors));
        GifPixelType pixel = 0;
        return map && EGifPutImageDesc(gif, 0, 0, 1, 1, false, map.get()) == GIF_OK &&
               EGifPutLine(gif, &pixel, 1) == GIF_OK;
    }

    const Picture& picture = *frame.picture;
    // A GIF colour table has a power-of-two size; the unused entries stay black.
    std::vector<GifColorType> colors = picture.palette;
    colors.resize(std::size_t(1) << GifBitSize(int(colors.size())), GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, ColorMapDeleter> map(GifMakeMapObject(int(colors.size()), colors.data()));
    if (!map || EGifPutImageDesc(gif, 0, 0, picture.size.width(), picture.size.height(), false, map.get()) !=
                    GIF_OK) {
        return false;
    }
    // giflib masks the pixels it is given in place.
    scratch = picture.indices;
    return EGifPutLine(gif, scratch.data(), int(scratch.size())) == GIF_OK;
}

std::optional<std::vector<GifByteType>> encode(QSize canvas, const AnimationInfo& info,
                                               const std::vector<FrameEntry>& frames)
{
    ByteSink sink;
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, write_to_sink, &error);
    if (!gif) {
        return std::nullopt;
    }
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, canvas.width(), canvas.height(), 8, 0, nullptr) == GIF_OK;

    const bool loops = info.loop_forever != 0 || info.loop_count > 0;
    if (ok && loops) {
        const int count = info.loop_forever != 0 ? 0 : std::min(info.loop_count, 0xFFFF);
        const GifByteType loop[3] = {1, GifByteType(count & 0xFF), GifByteType((count >> 8) & 0xFF)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
             EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    std::vector<GifPixelType> scratch;
    for (const auto& frame : frames) {
        if (!ok) {
            break;
        }
        ok = put_frame(gif, frame, scratch);
    }
    // Closing writes the trailer and frees the encoder whatever happened before.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    if (!ok) {
        return std::nullopt;
    }
    return std::move(sink.bytes);
}

} // namespace

struct GifMaker::Impl
{
    bool begun = false;
    AnimationInfo info;
    QSize canvas; // empty until set by the record or the first frame
    std::vector<FrameEntry> frames;
    std::shared_ptr<const Picture> last_picture;
    std::deque<CacheEntry> cache; // most recently used at the back

    // The picture for a frame from the cache, else made by `decode` and kept there as
    // `entry`. `matches` says whether an entry holds the same source.
    template <typename Matches, typename Decode>
    std::shared_ptr<const Picture> cached(Matches matches, Decode decode, CacheEntry entry);
    bool add_frame(const FrameInfo& frame, std::shared_ptr<const Picture> picture);
};

template <typename Matches, typename Decode>
std::shared_ptr<const Picture> GifMaker::Impl::cached(Matches matches, Decode decode, CacheEntry entry)
{
    // With no canvas yet the picture is wanted at its own size.
    const auto hit = std::find_if(cache.begin(), cache.end(), [&](const CacheEntry& e) {
        const bool size_fits = canvas.isEmpty() ? e.natural_size : e.picture->size == canvas;
        return size_fits && matches(e);
    });
    if (hit != cache.end()) {
        CacheEntry found = std::move(*hit);
        cache.erase(hit);
        cache.push_back(std::move(found));
        return cache.back().picture;
    }

    const std::optional<Decoded> decoded = decode();
    if (!decoded) {
        return nullptr;
    }
    auto picture = quantise(decoded->rgba);
    if (!picture) {
        return nullptr;
    }
    entry.natural_size = decoded->natural_size;
    entry.picture = picture;
    cache.push_back(std::move(entry));
    qsizetype total = 0;
    for (const auto& e : cache) {
        total += e.bytes();
    }
    while (cache.size() > 1 && (cache.size() > kCacheEntries || total > kCacheBytes)) {
        total -= cache.front().bytes();
        cache.pop_front();
    }
    return picture;
}

bool GifMaker::Impl::add_frame(const FrameInfo& frame, std::shared_ptr<const Picture> picture)
{
    if (!picture) {
        return false;
    }
    if (canvas.isEmpty()) {
        canvas = picture->size;
    }
    const auto delay = std::uint16_t(std::max<std::int16_t>(frame.delay_cs, 0));
    const bool unchanged = last_picture && (last_picture == picture || last_picture->rgba == picture->rgba);
    frames.push_back(FrameEntry{unchanged ? nullptr : picture, delay});
    last_picture = std::move(picture);
    return true;
}

GifMaker::GifMaker() : impl_(std::make_unique<Impl>()) {}

GifMaker::~GifMaker() = default;

bool GifMaker::Begin(const AnimationInfo& info)
{
    const QSize canvas(info.canvas_width, info.canvas_height);
    if (info.canvas_width < 0 || info.canvas_height < 0 || too_big(canvas)) {
        impl_->begun = false;
        return false;
    }
    impl_->begun = true;
    impl_->info = info;
    // A canvas needs both sides; otherwise the first frame decides it.
    impl_->canvas = canvas.isEmpty() ? QSize() : canvas;
    impl_->frames.clear();
    impl_->last_picture.reset();
    return true;
}

bool GifMaker::AddFrame(const FrameInfo& frame, std::string_view picture_path)
{
    if (!impl_->begun) {
        return false;
    }
    const std::optional<QByteArray> bytes = read_picture_file(native_path(picture_path));
    if (!bytes) {
        return false;
    }
    const QSize canvas = impl_->canvas;
    auto picture =
        impl_->cached([&](const CacheEntry& e) { return e.image.isNull() && e.file_bytes == *bytes; },
                      [&] { return decode_picture(*bytes, canvas); }, CacheEntry{*bytes, {}, false, {}});
    return impl_->add_frame(frame, std::move(picture));
}

bool GifMaker::AddFrameFromBytes(const FrameInfo& frame, const QByteArray& file_bytes)
{
    if (!impl_->begun || file_bytes.isEmpty()) {
        return false;
    }
    const QSize canvas = impl_->canvas;
    auto picture = impl_->cached(
        [&](const CacheEntry& e) { return e.image.isNull() && e.file_bytes == file_bytes; },
        [&] { return decode_picture(file_bytes, canvas); }, CacheEntry{file_bytes, {}, false, {}});
    return impl_->add_frame(frame, std::move(picture));
}

bool GifMaker::AddFrame(const FrameInfo& frame, const QImage& picture)
{
    if (!impl_->begun || picture.isNull() || too_big(picture.size())) {
        return false;
    }
    const QSize canvas = impl_->canvas;
    // QImage compares its own data first, so the same picture handed in again is found
    // without a look at its pixels.
    auto cached = impl_->cached([&](const CacheEntry& e) { return !e.image.isNull() && e.image == picture; },
                                [&] { return fit_to_canvas(picture, picture.size(), canvas); },
                                CacheEntry{{}, picture, false, {}});
    return impl_->add_frame(frame, std::move(cached));
}

bool GifMaker::Save(std::string_view output_path)
{
    return bool(SaveChecked(output_path));
}

std::optional<Bytes> GifMaker::Encode()
{
    if (!impl_->begun || impl_->frames.empty()) {
        return std::nullopt;
    }
    auto bytes = encode(impl_->canvas, impl_->info, impl_->frames);
    if (!bytes) {
        return std::nullopt;
    }
    return Bytes(bytes->begin(), bytes->end());
}

WriteResult GifMaker::SaveChecked(std::string_view output_path)
{
    const std::optional<Bytes> bytes = Encode();
    if (!bytes) {
        return WriteResult{EINVAL};
    }
    return write_file(output_path, *bytes);
}

} // namespace qv::gif
