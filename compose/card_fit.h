#pragma once
// A review photo fitted to the card, as a plain picture operation that any thread may
// run: the same pixels the hidden canvases give, without a window.

#include "common/text.h"

#include <QImage>

namespace qv::compose {

// The card's size, which every composite takes.
inline constexpr int kCardWidth = 408;
inline constexpr int kCardHeight = 480;

// The photo stretched to the card (proportions not kept) and laid on white twice, as
// the canvases draw it: 408x480, Format_RGB32. Null for a null photo.
QImage fit_to_card(const QImage& photo);

// The picture as the bytes of a 24-bit uncompressed, bottom-up BMP file; empty when
// it cannot be encoded.
Bytes bmp24_bytes(const QImage& picture);

} // namespace qv::compose
