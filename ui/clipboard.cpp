/*
 * Puts pictures and text on the system clipboard and builds the MIME data that a copy or a drag
 * carries. read_picture_file reads a file whole and decodes its first frame. picture_mime_data
 * wraps that result three ways: as a file URL, as the raw bytes under an image MIME type, and as
 * the decoded image. copy_picture_file hands the result to the clipboard.
 */
#include "ui/clipboard.h"

#include "common/files.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <memory>

namespace qv::ui {

using namespace Qt::StringLiterals;

void copy_image(const QImage& image)
{
    QApplication::clipboard()->setImage(image);
}

void copy_text(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

std::optional<PictureFile> read_picture_file(const QString& nativePath, std::uintmax_t limit)
{
    const std::optional<std::string> read =
        read_native_file(std::filesystem::path(nativePath.toStdU16String()), limit);
    // A failed read gives nullopt before any decoding is tried.
    if (!read) {
        return std::nullopt;
    }
    PictureFile picture;
    picture.path = nativePath;
    picture.bytes = QByteArray(read->data(), static_cast<qsizetype>(read->size()));
    // The buffer reads picture.bytes in place, so the decoder sees exactly the bytes that the MIME
    // data will later carry.
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::ReadOnly);
    // The composites are GIFs whatever their names say: the reader looks at the bytes.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    picture.format = reader.format();
    picture.first = reader.read();
    if (picture.first.isNull()) {
        return std::nullopt;
    }
    return picture;
}

void copy_picture_file(const PictureFile& picture)
{
    // release() passes ownership of the MIME data to the clipboard.
    QApplication::clipboard()->setMimeData(picture_mime_data(picture).release());
}

std::unique_ptr<QMimeData> picture_mime_data(const PictureFile& picture)
{
    auto data = picture_mime_data(picture.path, picture.first);
    // An empty format leaves out the raw-bytes entry. A format of "gif" gives the type
    // "image/gif".
    if (!picture.format.isEmpty()) {
        data->setData(u"image/"_s + QString::fromLatin1(picture.format), picture.bytes);
    }
    return data;
}

std::unique_ptr<QMimeData> picture_mime_data(const QString& nativePath, const QImage& image)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(nativePath)});
    data->setImageData(image);
    return data;
}

} // namespace qv::ui
