#pragma once
// Reads QR codes back from a picture with zbar (Debian's libzbar-dev, used by the tests
// only), so that a test checks a code the way a phone's scanner would see it.

#include <QByteArray>
#include <QImage>
#include <QList>

#include <zbar.h>

#include <memory>

namespace qv::test {

// Every QR code zbar finds in the picture, as the bytes it holds.
inline QList<QByteArray> scan_qr_codes(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray luma;
    for (int y = 0; y < grey.height(); ++y) {
        luma.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    }
    const std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The link's bytes as they are, not guessed at as some other character set.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    const std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(
        zbar::zbar_image_create(), &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), unsigned(grey.width()), unsigned(grey.height()));
    zbar::zbar_image_set_data(image.get(), luma.constData(), unsigned(luma.size()), nullptr);
    QList<QByteArray> found;
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) {
        return found;
    }
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol != nullptr;
         symbol = zbar::zbar_symbol_next(symbol)) {
        found.append(QByteArray(zbar::zbar_symbol_get_data(symbol),
                                qsizetype(zbar::zbar_symbol_get_data_length(symbol))));
    }
    return found;
}

} // namespace qv::test
