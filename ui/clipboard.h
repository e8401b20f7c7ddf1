#pragma once
// What the program hands another program for a chat, by the clipboard or by a drag: the
// card as a picture, a composite as its file (animation kept where the receiver takes
// files) and as a picture for the programs that only take pictures.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;

namespace qv::ui {

void copy_image(const QImage& image);
void copy_text(const QString& text);

// A picture file read whole, with its first frame decoded: what a copy or a drag of it
// carries. Read off the window thread where it can be.
struct PictureFile
{
    QString nativePath;
    QByteArray bytes;
    QByteArray format; // "gif", "png", … as the bytes say, whatever the name says
    QImage first;
};
// Nothing when the file cannot be read or is no picture.
std::optional<PictureFile> read_picture_file(const QString& nativePath);

// The file as a URL, as its own bytes ("image/gif" for a GIF) and as its first frame.
std::unique_ptr<QMimeData> picture_mime_data(const PictureFile& picture);
// A picture that also lies in a file: the file as a URL and the picture.
std::unique_ptr<QMimeData> picture_mime_data(const QString& nativePath, const QImage& image);

// read_picture_file onto the clipboard. False, with the clipboard left alone, when the
// file cannot be read or is no picture.
bool copy_picture_file(const QString& nativePath);

} // namespace qv::ui
