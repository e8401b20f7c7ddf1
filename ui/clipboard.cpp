#include "ui/clipboard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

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

bool copy_picture_file(const QString& nativePath)
{
    QFile file(nativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    // The composites are GIFs whatever their names say: the reader looks at the bytes.
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    const QImage first = reader.read();
    if (first.isNull()) {
        return false;
    }
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(nativePath)});
    if (!format.isEmpty()) {
        data->setData(u"image/"_s + QString::fromLatin1(format), bytes);
    }
    data->setImageData(first);
    QApplication::clipboard()->setMimeData(data.release());
    return true;
}

} // namespace qv::ui
