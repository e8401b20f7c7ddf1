#pragma once
// Reading back what the card suites' windows saved and clicking them, without the code
// under test: the BMP rows are read here rather than by Qt's BMP reader.

#include "common/text.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <filesystem>

namespace qv::test {

// A plain picture of one colour as PNG file bytes.
inline qv::Bytes png_bytes(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return qv::Bytes(png.begin(), png.end());
}

inline QByteArray slurp(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The little-endian 32-bit field at `offset` of a file's header.
inline quint32 le32_at(const QByteArray& file, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= quint32(quint8(file.at(offset + i))) << (8 * i);
    }
    return value;
}

// The pixels of a 32-bit bottom-up BMP; a null image when the file is too short for
// the rows its header announces.
inline QImage pixels_of_bmp(const QByteArray& file)
{
    if (file.size() < 54) {
        return {};
    }
    const int width = int(le32_at(file, 18));
    const int height = int(le32_at(file, 22));
    const int offset = int(le32_at(file, 10));
    if (file.size() < offset + qsizetype(width) * height * 4) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const char* row = file.constData() + offset + qsizetype(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const quint8*>(row + qsizetype(x) * 4);
            image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    }
    return image;
}

inline void send_mouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
                       Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace qv::test
