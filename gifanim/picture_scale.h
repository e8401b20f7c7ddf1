#pragma once
// Qt's side of picture resizing: large JPEGs decoded at a reduced scale first, and
// QImages resized with our Lanczos-3 filter.

#include <QImage>
#include <QSize>

class QImageReader;

namespace qv::gif {

// Before reading: a JPEG larger than twice the target on both sides is asked to
// decode at the smallest of libjpeg's M/8 scales that still leaves at least twice
// the target (see jpeg_scale_eighths), and the Lanczos filter does the rest. The
// DCT's own shrink is box-like: left to shrink all the way to the target it shows as
// blur and block edges (a 12 MP photo stretched to the card: 42.7 dB from a Lanczos
// stretch of the whole photo, against 53.1 dB through twice the card, for about 11 ms
// more). Other pictures are read whole.
void decode_reduced_for(QImageReader& reader, QSize target);

// The picture stretched to `size` (proportions not kept) with the Lanczos-3 filter.
// Opaque pictures come back as Format_RGB32, others as premultiplied RGBA8888.
QImage scaled_lanczos3(const QImage& picture, QSize size);

} // namespace qv::gif
