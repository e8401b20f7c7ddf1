#include "ui/clipboard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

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

std::optional<PictureFile> read_picture_file(const QString& nativePath)
{
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    PictureFile picture;
    picture.nativePath = nativePath;
    picture.bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(picture.bytes);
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

std::unique_ptr<QMimeData> picture_mime_data(const PictureFile& picture)
{
    auto data = picture_mime_data(picture.nativePath, picture.first);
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

bool copy_picture_file(const QString& nativePath)
{
    const std::optional<PictureFile> picture = read_picture_file(nativePath);
    if (!picture) {
        return false;
    }
    QApplication::clipboard()->setMimeData(picture_mime_data(*picture).release());
    return true;
}

} // namespace qv::ui
