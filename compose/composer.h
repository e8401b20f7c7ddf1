#pragma once
// The button "合成图片": every ticked review photo is fitted to the card's size and
// animated with the coupon picture into a GIF in the save folder.

#include "common/text.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace qv {
class TransferRunner;
}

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
    ~Composer() override;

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

    // The same work for photos 1..count (whatever the ticks say), with the GIFs made on a
    // worker of the composer's own: each photo is fitted on the window thread, one per
    // turn of the event loop, while the GIF of the one before is being made. `done` gets
    // the composites in photo order, on the window thread; at once (with none) when the
    // last frame is missing. A call while another runs ends the earlier one, whose
    // `done` is not called.
    void makeCompositesLater(int count, std::function<GbkText(int n)> pathFor,
                             std::function<void(std::vector<Composite>)> done);
    // Ends a makeCompositesLater() at once; its `done` is not called.
    void cancelComposites();

    // The last frame of every composite: the saved coupon card, or the user's own picture
    // while "选中为使用隐藏图" is ticked.
    GbkText lastFramePath() const;

private:
    struct Later;
    // Photo n fitted to the card on the canvases and written back over its file; false
    // when it is missing or does not decode (the file then stays as it was).
    bool fitPhoto(int n);
    void fitNext(const std::shared_ptr<Later>& later);
    void finishLater(const std::shared_ptr<Later>& later);

    const ui::MainControls& main_;
    std::shared_ptr<Later> later_; // the makeCompositesLater() in progress
    // Last: goes first, so no GIF job outlives what its delivery touches.
    std::unique_ptr<TransferRunner> gifWorker_;
};

// Attaches the composer to the picture tab, once; a second call answers the one there.
Composer& install_composer(ui::MainWindow& main);

} // namespace qv::compose
