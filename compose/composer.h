#pragma once
// The button "合成图片": every ticked review photo is fitted to the card's size and
// animated with the coupon picture into a GIF in the save folder.

#include "common/text.h"

#include <QObject>

#include <functional>
#include <vector>

namespace qv::ui {
class MainWindow;
struct MainControls;
} // namespace qv::ui

namespace qv::compose {

// The card's size, which every composite takes.
inline constexpr int kCardWidth = 408;
inline constexpr int kCardHeight = 480;

// Frame delays in hundredths of a second.
inline constexpr int kFirstDelayPhoto1 = 60;
inline constexpr int kFirstDelayLater = 50;
inline constexpr int kSecondDelay = 30;
inline constexpr int kCouponDelay = 2000;

// The composite's file: save folder + "\\" + tick count + "<n>.jpg".
GbkText composite_path(std::string_view save_folder, std::int32_t tick, int n);

// sctp, and tp1..tp3 toggling their boxes; owned by the main window.
class Composer final : public QObject
{
    Q_OBJECT
public:
    explicit Composer(ui::MainWindow& main);

    // sctp: every ticked photo fitted to the card and animated with the last frame.
    void compose();

    // One composite made by makeComposites().
    struct Composite
    {
        int photo = 0; // 1..3
        GbkText path;  // where it was saved
        bool saved = false;
    };
    // The work of sctp without its notices or cursor (the batch's step): every ticked
    // photo 1..3 that exists and decodes is fitted to the card, written back over its
    // file, and animated with the last frame into pathFor(n), asked for just before the
    // save. Empty when the last frame is missing. The ticks stay as they are.
    std::vector<Composite> makeComposites(const std::function<GbkText(int n)>& pathFor);

    // The last frame of every composite: the saved coupon card, or the user's own picture
    // while "选中为使用隐藏图" is ticked.
    GbkText lastFramePath() const;

private:
    const ui::MainControls& main_;
};

// Attaches the composer to the picture tab, once; a second call answers the one there.
Composer& install_composer(ui::MainWindow& main);

} // namespace qv::compose
