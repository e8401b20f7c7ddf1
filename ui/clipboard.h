#pragma once
// What the program puts on the system clipboard for a chat: the card as a picture, a
// composite as its file (animation kept where the receiver takes files) and as a picture
// for the programs that only take pictures.

#include <QString>

class QImage;

namespace qv::ui {

void copy_image(const QImage& image);
void copy_text(const QString& text);

// The picture file at `nativePath` as a file, as its own bytes ("image/gif" for a GIF)
// and as its first frame. False, with the clipboard left alone, when the file cannot
// be read or is no picture.
bool copy_picture_file(const QString& nativePath);

} // namespace qv::ui
