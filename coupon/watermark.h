#pragma once
// The watermark settings beside the card: size, face, colour and style of the
// watermark label syz, and the messenger icon in front of it.

#include <QObject>

namespace qv::ui {
class MainWindow;
struct MainControls;
} // namespace qv::ui

namespace qv::coupon {

// Character heights the size buttons stay within, and their step.
inline constexpr int kWatermarkMinPixels = 8;
inline constexpr int kWatermarkMaxPixels = 72;
inline constexpr int kWatermarkStep = 2;

// The size, face, colour and style buttons of the watermark label, and the box that
// hides the icon; owned by the main window.
class Watermark final : public QObject
{
    Q_OBJECT
public:
    Watermark(ui::MainWindow& main, const ui::MainControls& controls);
};

// Attaches the watermark buttons once; a second call answers the one installed.
Watermark& install_watermark(ui::MainWindow& main);

} // namespace qv::coupon
