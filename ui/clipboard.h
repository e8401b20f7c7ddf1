#pragma once
// What the program hands another program for a chat, by the clipboard or by a drag: the
// card as a picture, a composite as its file (animation kept where the receiver takes
// files) and as a picture for the programs that only take pictures.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QMimeData;

namespace qv::ui {

void copy_image(const QImage& image);
void copy_text(const QString& text);

// A picture file read whole and its first frame decoded: what a copy or a drag of it
// carries. Read off the window thread.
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

// The file as a URL, as its own bytes ("image/gif" for a GIF) and as its first frame.
std::unique_ptr<QMimeData> picture_mime_data(const PictureFile& picture);
// A picture that also lies in a file: the file as a URL and the picture.
std::unique_ptr<QMimeData> picture_mime_data(const QString& nativePath, const QImage& image);

// picture_mime_data onto the clipboard; on the window thread.
void copy_picture_file(const PictureFile& picture);

} // namespace qv::ui
