#pragma once
// The one-click collection on the main window: yjcj ("一键采集") reads the product
// address in cjdz, fetches the product page, fills the coupon designer and the card
// with the product's title, shop, pictures and prices, and sends the browser window to
// the product's review list, where the review collection carries on by itself. Also
// the small handlers of the same area: yjcj3 empties cjdz, qk empties bjpl, and a
// left click on bjpl empties it when it holds the collection-failed hint.

#include "collect/product.h"
#include "common/text.h"
#include "ui/notice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace qv {
class TransferRunner;
struct PageOutcome;
struct WriteResult;
} // namespace qv

namespace qv::ui {
class BrowserWindow;
class MainWindow;
class PictureBox;
struct MainControls;
} // namespace qv::ui

namespace qv::coupon {
class Card;
}

namespace qv::reviews {
class ReviewsController;
}

namespace qv::collect {

// The collection's handlers, owned by the main window. It writes the designer's boxes
// and relies on the card (whose bindings turn those writes into the card's captions)
// being installed first; it hands the item id to the review flow, which carries on in
// the browser window.
//
// The page and the pictures are read on a worker of the collection's own; what they
// bring is applied here, on the window thread, in the order of the steps. A run lasts
// from the click until the review flow has the item (or the run failed), and yjcj stays
// disabled that long.
class Collection final : public QObject
{
    Q_OBJECT
public:
    Collection(ui::MainWindow& main, ui::BrowserWindow& browser, coupon::Card& card,
               reviews::ReviewsController& reviews);
    ~Collection() override;

    // yjcj: starts the collection of the address in cjdz, shown in the window's boxes
    // and card as it goes. Quiet reporting tells a failure only through failed(), with
    // no notice.
    void run(ui::Reporting reporting = ui::Reporting::Notices);
    // The same steps for a request of the batch: the product goes into lastRun() alone,
    // and neither the address box nor the designer's boxes and card are touched;
    // failures are told only through failed().
    void runProduct(const ProductRequest& request);
    // The price step: lqxj's width, then gjg and gqj from gxj and zkl.
    void writePrices();

    bool running() const { return running_; }
    // What the current or last run has given so far; kept until the next run starts.
    // Once handed over its card content is complete but for the 评语.
    const ProductRun& lastRun() const { return run_; }
    const std::vector<GbkText>& pictureProblems() const { return run_.picture_problems; }
    // Ends a run at once, quietly: its transfers stop and nothing more is applied.
    void cancel();

signals:
    // A run has ended: the review flow has the item (handedOver), or it stopped early
    // (empty address, a failure, cancel()).
    void finished(bool handedOver);
    // The run failed, for the reason given (GBK, the notice's text); finished(false)
    // follows.
    void failed(const qv::GbkText& reason);

private:
    // Where the run's product is shown: in the window's boxes and card (一键采集), or
    // nowhere but in its record (the batch).
    enum class Display { Window, RecordOnly };
    void start(const ProductRequest& request, Display display, ui::Reporting reporting);
    bool shown() const { return display_ == Display::Window; }
    // The steps after the save folder has been emptied; the status to put back when
    // there is no address.
    void afterClearing(const GbkText& address, const QStringList& statusTexts,
                       const QList<int>& statusWidths);
    void collect(std::string_view address);
    void pageArrived(const PageOutcome& outcome);
    // Reads a picture into `file`; `then` gets the bytes read (empty when none came).
    void readPicture(const GbkText& cut, const GbkText& file, const char* what,
                     std::function<void(const Bytes&)> then);
    void handOver();
    void fail(const GbkText& message);
    // Names a file that could not be written in the status, keeps it for the end of the
    // collection and answers the entry for pictureProblems().
    GbkText noteUnwritten(const GbkText& name, const WriteResult& result);
    void end(bool handedOver);
    // 商品库: the finished collection as one observation, recorded off this thread.
    void recordInLibrary(bool ok, const GbkText& reason);
    void showStage(const char* stage);
    void writeTitle(std::string_view title);
    void writeShopName(std::string_view name);
    void writePrice(std::string_view price);
    void showPrices(const Prices& prices);

    const ui::MainControls& main_;
    coupon::Card& card_;
    QPointer<ui::BrowserWindow> browser_;
    QPointer<reviews::ReviewsController> reviews_;
    bool running_ = false;
    ui::Reporting reporting_ = ui::Reporting::Notices;
    unsigned runs_ = 0; // tells a late timer of an ended run from the current one
    bool startWasEnabled_ = true;
    // The run in progress.
    ProductRequest request_;
    Display display_ = Display::Window;
    ProductRun run_;
    std::vector<GbkText> unreadPictures_; // names of the pictures that could not be read
    std::vector<GbkText> unwritten_;      // files that could not be written, with why
    // Last: goes first, so no transfer outlives what its delivery touches.
    std::unique_ptr<TransferRunner> transfers_;
};

// Attaches the handlers to the windows' controls, once; a second call answers the
// collection already installed.
Collection& install_collection(ui::MainWindow& main, ui::BrowserWindow& browser, coupon::Card& card,
                               reviews::ReviewsController& reviews);

} // namespace qv::collect
