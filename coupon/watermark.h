#pragma once
// The watermark settings beside the card: size, face, colour and style of the
// watermark label syz, and the messenger icon in front of it.

namespace qv::ui {
class MainWindow;
}

namespace qv::coupon {

// Character heights the size buttons stay within, and their step.
inline constexpr int kWatermarkMinPixels = 8;
inline constexpr int kWatermarkMaxPixels = 72;
inline constexpr int kWatermarkStep = 2;

// Attaches dxx/dxd (size), syst/syht (face), syhs/syshs/syls/sylvs (colour),
// syjc/syqx/ycwxtb3 (bold, italic, strike-out) and ycwxtb (hide the icon).
void install_watermark(ui::MainWindow& main);

} // namespace qv::coupon
