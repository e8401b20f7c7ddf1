#pragma once
// Drawing on the hidden canvases: the few operations the composer needs.

#include "common/text.h"

#include <QImage>

namespace qv::ui {
class Canvas;
}

namespace qv::compose {

// Fills the whole canvas with its background colour (white).
void clear(ui::Canvas& canvas);

// The picture in a program file, its format found from the content; null when the
// file is missing or not a picture. Given the size it will be drawn at, a large JPEG
// is decoded at a reduced scale that still holds all that size can show.
QImage load_picture(std::string_view path, QSize drawn_at = {});

// Draws the picture with its top-left corner at (left, top), scaled to width x height
// with a Lanczos-3 filter: a photo shrunk to the card keeps its detail without grain.
void draw_picture(ui::Canvas& canvas, const QImage& picture, int left, int top, int width, int height);

// Copies the whole source canvas onto the target at (0, 0), pixel for pixel.
void copy(const ui::Canvas& source, ui::Canvas& target);

// The canvas's drawing, scaled to width x height when its size differs, as the bytes
// of a 24-bit uncompressed BMP file.
Bytes get_picture_bmp24(const ui::Canvas& canvas, int width, int height);

} // namespace qv::compose
