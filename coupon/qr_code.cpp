#include "coupon/qr_code.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace qv::coupon {

std::optional<QrModules> encode_qr(std::string_view utf8)
{
    if (utf8.empty()) {
        return std::nullopt;
    }
    // 8-bit mode keeps the bytes as they are; a zero byte inside the link would end a C
    // string, so the data goes in with its length.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.data()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) {
        return std::nullopt;
    }
    QrModules modules;
    modules.size = code->width;
    const std::size_t count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    modules.dark.resize(count);
    // Bit 0 of each byte is the module's colour; the other bits say what the module is for.
    std::transform(code->data, code->data + count, modules.dark.begin(),
                   [](unsigned char m) { return static_cast<std::uint8_t>(m & 1U); });
    return modules;
}

int qr_side(const QrModules& modules, int module_pixels)
{
    return (modules.size + 2 * kQrQuietZone) * std::max(module_pixels, 1);
}

QrRaster raster_qr(const QrModules& modules, int module_pixels)
{
    module_pixels = std::max(module_pixels, 1);
    QrRaster raster;
    raster.side = qr_side(modules, module_pixels);
    raster.dark.assign(static_cast<std::size_t>(raster.side) * static_cast<std::size_t>(raster.side), 0);
    const int margin = kQrQuietZone * module_pixels;
    for (int y = 0; y < modules.size * module_pixels; ++y) {
        for (int x = 0; x < modules.size * module_pixels; ++x) {
            if (modules.isDark(x / module_pixels, y / module_pixels)) {
                raster.dark[static_cast<std::size_t>(y + margin) * static_cast<std::size_t>(raster.side) +
                            static_cast<std::size_t>(x + margin)] = 1;
            }
        }
    }
    return raster;
}

int fitting_module_pixels(const QrModules& modules, int wanted, int room)
{
    int pixels = std::max(wanted, 1);
    while (pixels > 1 && qr_side(modules, pixels) > room) {
        --pixels;
    }
    return pixels;
}

} // namespace qv::coupon
