#include "compose/canvas_ops.h"

#include "common/files.h"
#include "compose/card_fit.h"
#include "gifanim/picture_scale.h"
#include "ui/controls.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace qv::compose {

namespace {

// As the picture boxes: a header claiming more is damaged or hostile.
constexpr qint64 kMaxPixels = 40'000'000;

// The composer draws each photo at the card's size on both canvases: the second draw
// takes the stretch the first one made. Keyed by Qt's content key, which changes with
// any change to the picture.
struct LastStretch
{
    qint64 key = 0;
    QSize size;
    QImage scaled;
};

const QImage& stretched(const QImage& picture, QSize size)
{
    static LastStretch last;
    if (last.scaled.isNull() || last.key != picture.cacheKey() || last.size != size) {
        last = LastStretch{picture.cacheKey(), size, gif::scaled_lanczos3(picture, size)};
    }
    return last.scaled;
}

} // namespace

void clear(ui::Canvas& canvas)
{
    canvas.image().fill(Qt::white);
}

QImage load_picture(std::string_view path, QSize drawn_at)
{
    const Bytes bytes = read_file(path);
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!reader.canRead() || (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)) {
        return {};
    }
    gif::decode_reduced_for(reader, drawn_at);
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

void draw_picture(ui::Canvas& canvas, const QImage& picture, int left, int top, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0) {
        return;
    }
    // QPainter's own smoothing is bilinear with no prefilter: a photo shrunk to the
    // card that way loses detail and gains aliasing grain.
    const QImage& scaled = stretched(picture, QSize(width, height));
    QPainter painter(&canvas.image());
    painter.drawImage(QPoint(left, top), scaled);
}

void copy(const ui::Canvas& source, ui::Canvas& target)
{
    QPainter painter(&target.image());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), source.image());
}

Bytes get_picture_bmp24(const ui::Canvas& canvas, int width, int height)
{
    QImage image = canvas.image();
    if (image.size() != QSize(width, height)) {
        image = gif::scaled_lanczos3(image, QSize(width, height));
    }
    return bmp24_bytes(image);
}

} // namespace qv::compose
