#pragma once
// The hidden canvases' drawing, as the composite click once did it on 画板1 and 画板2:
// the reference the window-free fitting is held to.

#include "common/text.h"
#include "compose/card_fit.h"
#include "gifanim/picture_scale.h"
#include "ui/controls.h"

#include <QImage>
#include <QPainter>

namespace qv::test {

// Fills the whole canvas with its background colour (white).
inline void clear(ui::Canvas& canvas)
{
    canvas.image().fill(Qt::white);
}

// Draws the picture with its top-left corner at (left, top), scaled to width x height
// with a Lanczos-3 filter.
inline void draw_picture(ui::Canvas& canvas, const QImage& picture, int left, int top, int width, int height)
{
    if (picture.isNull() || width <= 0 || height <= 0) {
        return;
    }
    const QImage scaled = gif::scaled_lanczos3(picture, QSize(width, height));
    QPainter painter(&canvas.image());
    painter.drawImage(QPoint(left, top), scaled);
}

// Copies the whole source canvas onto the target at (0, 0), pixel for pixel.
inline void copy(const ui::Canvas& source, ui::Canvas& target)
{
    QPainter painter(&target.image());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), source.image());
}

// The canvas's drawing, scaled to width x height when its size differs, as the bytes of
// a 24-bit uncompressed BMP file.
inline Bytes get_picture_bmp24(const ui::Canvas& canvas, int width, int height)
{
    QImage image = canvas.image();
    if (image.size() != QSize(width, height)) {
        image = gif::scaled_lanczos3(image, QSize(width, height));
    }
    return compose::bmp24_bytes(image);
}

} // namespace qv::test
