/*
 * Picture operations on a canvas's image: clearing it to white, decoding a file, drawing a
 * stretched picture, copying one canvas over another, and encoding a canvas as BMP bytes.
 */
#include "compose/canvas_ops.h"

#include "common/files.h"
#include "ui/controls.h"

#include <QBuffer>
#include <QPainter>

namespace qv::compose {

void clear(ui::Canvas& canvas)
{
    canvas.image().fill(Qt::white);
}

QImage load_picture(std::string_view path)
{
    const Bytes bytes = read_file(path);
    return ui::PictureBox::decode(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void draw_picture(ui::Canvas& canvas, const QImage& picture, int left, int top, int width, int height)
{
    // A null picture or an empty rectangle draws nothing; otherwise the picture is stretched into
    // the rectangle, proportions not kept.
    if (picture.isNull() || width <= 0 || height <= 0) {
        return;
    }
    QPainter painter(&canvas.image());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(left, top, width, height), picture);
}

void copy(const ui::Canvas& source, ui::Canvas& target)
{
    QPainter painter(&target.image());
    // Source mode replaces the target's pixels, alpha included, instead of blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), source.image());
}

Bytes get_picture_bmp24(const ui::Canvas& canvas, int width, int height)
{
    QImage image = canvas.image();
    // A canvas of another size is first stretched to exactly width by height.
    if (image.size() != QSize(width, height)) {
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Qt's BMP writer stores an RGB image as a 24-bit uncompressed, bottom-up BMP.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) {
        // Empty bytes tell the caller that encoding failed.
        return {};
    }
    return Bytes(out.begin(), out.end());
}

} // namespace qv::compose
