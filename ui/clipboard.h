#pragma once
// What the program puts on the system clipboard for a chat: the card as a picture, a
// composite as its file (animation kept where the receiver takes files) and as a picture
// for the programs that only take pictures.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv::ui {

void copy_image(const QImage& image);
void copy_text(const QString& text);

// A picture file read whole and its first frame decoded, ready for the clipboard.
struct PictureFile
{
    QString path;      // native
    QByteArray bytes;  // the file as it is
    QByteArray format; // "gif", "jpeg" … as the reader saw it from the bytes
    QImage first;      // the first frame
};

// Reads and decodes the picture at `nativePath` (no more than `limit` bytes); any thread.
// nullopt when the file cannot be read, is larger, or is no picture.
std::optional<PictureFile> read_picture_file(const QString& nativePath, std::uintmax_t limit);

// The picture as a file, as its own bytes ("image/gif" for a GIF) and as its first
// frame; on the window thread.
void copy_picture_file(const PictureFile& picture);

} // namespace qv::ui
