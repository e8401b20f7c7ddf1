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

namespace qv::coupon {
class Card;
}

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

    // One composite: the fitted photo written over its file for the user, and its
    // animation.
    struct Composite
    {
        int photo = 0;            // 1..3
        Bytes gif;                // the animation; empty when it could not be made
        GbkText path;             // where a click saved it; empty for makeCompositesLater()
        bool saved = false;       // saved (a click) or made (makeCompositesLater)
        GbkText reason;           // why not (GBK), empty when it was
        WriteResult photoWritten; // the fitted photo over the collected one
    };
    // A photo to compose, by its number, as the complete bytes of its picture. Empty
    // bytes: the photo file of that number, when one is there (a photo the user put in).
    struct Photo
    {
        int n = 0;
        Bytes bytes;
    };

    // The same work for the given photos and last frame (the bytes of a picture file) on
    // the composer's worker, with the window going on meanwhile; nothing is saved but
    // the fitted photos' working files. `done` gets the composites in photo order, on
    // the window thread. A call while another runs ends the earlier one, whose `done` is
    // not called.
    void makeCompositesLater(std::vector<Photo> photos, Bytes lastFrame,
                             std::function<void(std::vector<Composite>)> done);
    // Ends a makeCompositesLater() at once; its `done` is not called. A click's work goes
    // on.
    void cancelComposites();

    // The last frame of a click's composites: the user's own picture while
    // "选中为使用隐藏图" is ticked, else the coupon picture (as 保存图片 wrote it in this
    // run, or the file an earlier run left). Empty when there is none.
    Bytes lastFrame() const;
    GbkText lastFramePath() const;

signals:
    // A click's composites are done (saved or not), before its notice shows.
    void compositesMade(const qv::GbkText& folder, const std::vector<qv::compose::Composer::Composite>& made);

private:
    struct Later;
    void clickDone(const GbkText& folder, const std::vector<Composite>& made);

    const ui::MainControls& main_;
    const coupon::Card& card_;
    bool clickRunning_ = false;
    std::shared_ptr<Later> later_; // the makeCompositesLater() in progress
    // Last: goes first, so no job outlives what its delivery touches.
    std::unique_ptr<TransferRunner> gifWorker_;
};

// Attaches the composer to the picture tab, once; a second call answers the one there.
Composer& install_composer(ui::MainWindow& main);

} // namespace qv::compose
