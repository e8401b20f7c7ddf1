/*
 * Decodes a picture from a file or from bytes, judging the format by content, refusing oversized
 * headers and letting the reader decode at a size suited to the drawing.
 */
#include "compose/picture_load.h"

#include "common/files.h"
#include "gifanim/picture_scale.h"

#include <QBuffer>
#include <QImageReader>

namespace qv::compose {

namespace {

// As the picture boxes: a header claiming more is damaged or hostile.
constexpr qint64 kMaxPixels = 40'000'000;

} // namespace

QImage load_picture(std::string_view path, QSize drawn_at)
{
    return picture_from_bytes(read_file(path), drawn_at);
}

QImage picture_from_bytes(const Bytes& bytes, QSize drawn_at)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // An unreadable format or a header above forty million pixels gives a null image: 8000x6000 is
    // 48 million and is refused. A header without a size passes on to the read.
    if (!reader.canRead() || (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)) {
        return {};
    }
    // Called before read, so whatever it sets on the reader applies to this decode.
    gif::decode_reduced_for(reader, drawn_at);
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

} // namespace qv::compose
