/*
 * Sets up picture reading and resizing on Qt's side for the resample filter. decode_reduced_for
 * must run on a reader before it reads, and shrinks large JPEGs inside the decoder.
 * scaled_lanczos3 converts a decoded QImage to a four-byte layout and stretches it.
 */
#include "gifanim/picture_scale.h"

#include "gifanim/resample.h"

#include <QImageReader>

namespace qv::gif {

void decode_reduced_for(QImageReader& reader, QSize target)
{
    if (target.isEmpty() || reader.format() != "jpeg") {
        return;
    }
    const QSize size = reader.size();
    if (!size.isValid()) {
        return;
    }
    // Aiming at twice the target keeps room for the Lanczos pass. For example, a 4000x3000 JPEG
    // with a 500x375 target gets m = 2 and decodes at 1000x750; m = 8 means no scale fits, and the
    // picture is read whole.
    const int m = jpeg_scale_eighths(size.width(), size.height(), 2 * target.width(), 2 * target.height());
    if (m < 8) {
        reader.setScaledSize(QSize(size.width() * m / 8, size.height() * m / 8));
    }
}

QImage scaled_lanczos3(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty()) {
        return {};
    }
    const bool opaque = !picture.hasAlphaChannel();
    // The filter works on each byte of a pixel alike: opaque pixels in any order,
    // transparent ones premultiplied with alpha as the last byte.
    QImage in =
        picture.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_RGBA8888_Premultiplied);
    // At the requested size already, the converted copy is returned unfiltered.
    if (in.size() == size) {
        return in;
    }
    QImage out(size, in.format());
    if (out.isNull() || !resize_lanczos3(PixelsIn{in.constBits(), in.width(), in.height(), in.bytesPerLine()},
                                         PixelsOut{out.bits(), out.width(), out.height(), out.bytesPerLine()},
                                         opaque ? Alpha::kNone : Alpha::kPremultipliedLast)) {
        // Null when the output image cannot be allocated or the filter rejects the sizes.
        return {};
    }
    return out;
}

} // namespace qv::gif
