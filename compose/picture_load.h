#pragma once
// Reading a picture for the composites: the complete bytes of a picture file, its format
// found from the content.

#include "common/text.h"

#include <QImage>

#include <string_view>

namespace qv::compose {

// The picture in the bytes, its format found from the content; null when they are not a
// picture or claim more than 40 megapixels. Given the size it will be drawn at, a large
// JPEG is decoded at a reduced scale that still holds all that size can show.
QImage picture_from_bytes(const Bytes& bytes, QSize drawn_at = {});
// The same for a program file.
QImage load_picture(std::string_view path, QSize drawn_at = {});

} // namespace qv::compose
