#pragma once
// The button "合成图片": every ticked review photo is fitted to the card's size and
// animated with the coupon picture into a GIF in the save folder.

#include "common/files.h"
#include "common/text.h"
#include "compose/card_fit.h"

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

    // sctp: the checks and notices of the click, then every ticked photo fitted to the
    // card and animated with the last frame on the composer's worker; the button waits
    // disabled meanwhile and the notice comes when all is done.
    void compose();
    // Whether a click's composites are being made.
    bool composing() const { return clickRunning_; }

    // One composite: the fitted photo written back over its file, and its animation.
    struct Composite
    {
        int photo = 0; // 1..3
        GbkText path;  // where it was saved; empty when the animation never got so far
        bool saved = false;
        GbkText reason;           // why it was not saved (GBK), empty when it was
        WriteResult photoWritten; // the fitted photo over the collected one
    };
    // The work of sctp without its notices (the batch's step), done here and now: every
    // ticked photo 1..3 that exists and decodes is fitted to the card, written back over
    // its file, and animated with the last frame into pathFor(n), asked for just before
    // the save. Empty when the last frame is missing. The ticks stay as they are.
    std::vector<Composite> makeComposites(const std::function<GbkText(int n)>& pathFor);

    // The same work for photos 1..count (whatever the ticks say) on the composer's
    // worker, with the window going on meanwhile. `done` gets the composites in photo
    // order, on the window thread; at once (with none) when the last frame is missing.
    // pathFor is called on the worker. A call while another runs ends the earlier one,
    // whose `done` is not called.
    void makeCompositesLater(int count, std::function<GbkText(int n)> pathFor,
                             std::function<void(std::vector<Composite>)> done);
    // Ends a makeCompositesLater() at once; its `done` is not called and it saves no
    // animation from then on. A click's work goes on.
    void cancelComposites();

    // The last frame of every composite: the saved coupon card, or the user's own picture
    // while "选中为使用隐藏图" is ticked.
    GbkText lastFramePath() const;

signals:
    // A click's composites are done (saved or not), before its notice shows.
    void compositesMade(const qv::GbkText& folder, const std::vector<qv::compose::Composer::Composite>& made);

private:
    struct Later;
    void clickDone(const GbkText& folder, const std::vector<Composite>& made);

    const ui::MainControls& main_;
    bool clickRunning_ = false;
    std::shared_ptr<Later> later_; // the makeCompositesLater() in progress
    // Last: goes first, so no job outlives what its delivery touches.
    std::unique_ptr<TransferRunner> gifWorker_;
};

// Attaches the composer to the picture tab, once; a second call answers the one there.
Composer& install_composer(ui::MainWindow& main);

} // namespace qv::compose
