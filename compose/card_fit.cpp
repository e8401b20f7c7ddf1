#include "compose/card_fit.h"

#include "gifanim/picture_scale.h"

#include <QBuffer>
#include <QPainter>

namespace qv::compose {

QImage fit_to_card(const QImage& photo)
{
    if (photo.isNull()) {
        return {};
    }
    // A translucent photo shows the white under it twice over: the canvases draw it on
    // white, copy that and draw it once more on the copy.
    const QImage scaled = gif::scaled_lanczos3(photo, QSize(kCardWidth, kCardHeight));
    QImage card(kCardWidth, kCardHeight, QImage::Format_RGB32);
    card.fill(Qt::white);
    QPainter painter(&card);
    painter.drawImage(QPoint(0, 0), scaled);
    painter.drawImage(QPoint(0, 0), scaled);
    return card;
}

Bytes bmp24_bytes(const QImage& picture)
{
    // Qt's BMP writer stores an RGB image as a 24-bit uncompressed, bottom-up BMP.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) {
        return {};
    }
    return Bytes(out.begin(), out.end());
}

} // namespace qv::compose
