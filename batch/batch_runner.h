#pragma once
// The batch's engine: one product after another through the program's own steps, the
// same ones the buttons take: the collection (page, fields, pictures, prices with the
// current 折扣率), the review stage in the browser window with the 评论 menu's options,
// the coupon card as laid out on the 优惠券 tab, the review export and the composites.
// Each product's files go to OUT/<item id>-<title>/, and every change of a product's
// state is written to the output folder's state file (batch::Batch).
//
// The site sets the pace: one product at a time, a pause between products, and the
// batch holds while a sign-in or slider page waits for the user, going on by itself
// once the page has been passed.

#include "batch/batch.h"
#include "batch/folder_lock.h"
#include "batch/single_actions.h"
#include "common/text.h"
#include "compose/composer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <random>
#include <vector>

namespace qv::ui {
class MainWindow;
struct MainControls;
} // namespace qv::ui

namespace qv::coupon {
class Card;
class Share;
} // namespace qv::coupon
namespace qv::collect {
class Collection;
}
namespace qv::reviews {
class ReviewsController;
class ReviewExporter;
} // namespace qv::reviews

namespace qv::batch {

// What the batch makes for each product.
struct BatchSteps
{
    bool card = true;    // 优惠券.bmp and 优惠券.png
    bool reviews = true; // 评论.csv and 图片/
    int gifs = 3;        // composites of the first 0-3 review photos
};

// The names of a product's files inside its folder (UTF-8).
inline constexpr const char* kCardBmpName = "优惠券.bmp";
inline constexpr const char* kCardPngName = "优惠券.png";
// The post text of 复制文案, filled for the product (UTF-8).
inline constexpr const char* kPostTextName = "文案.txt";
// "合成图片<n>.gif"
std::filesystem::path composite_file_name(int n);

class BatchRunner final : public QObject
{
    Q_OBJECT
public:
    enum class Phase {
        Idle,           // not started, or stopped
        Pausing,        // the pause before the next product
        Collecting,     // the product page and pictures
        Reviews,        // the review list in the browser window
        WaitingForUser, // a sign-in or slider page waits for the user
        Exporting,      // the review photos being read into the folder
        Composing,      // the composites being made
        Paused,         // 暂停: held between two products
        Finished,       // every product is done or failed
    };

    BatchRunner(ui::MainWindow& main, coupon::Card& card, collect::Collection& collection,
                reviews::ReviewsController& reviews, reviews::ReviewExporter& exporter,
                compose::Composer& composer);
    ~BatchRunner() override;

    // Opens the batch in `folder` with `list` (batch::Batch::open) and starts its first
    // product not done. False, with error(), when the folder cannot be used or a
    // single-product collection is under way.
    bool start(const std::filesystem::path& folder, const std::vector<batch::BatchEntry>& list,
               const BatchSteps& steps, const batch::PaceSettings& pace);
    // Holds the batch: at once between products, else when the product in progress ends.
    void pause();
    // Goes on after pause(), with the next product at once.
    void resume();
    // Stops at once: the product in progress is abandoned (it waits again, its attempt not
    // counted) and the summary is written.
    void stop();

    Phase phase() const { return phase_; }
    bool active() const { return phase_ != Phase::Idle && phase_ != Phase::Finished; }
    bool pauseAsked() const { return pauseAsked_; }
    // The batch opened by start(); none before.
    const batch::Batch* batch() const { return batch_ ? &*batch_ : nullptr; }
    std::optional<std::size_t> current() const { return current_; }
    // What the product in progress has given so far (its title once the page is read).
    const batch::ProductReport& currentReport() const { return report_; }
    const GbkText& error() const { return error_; }
    // What the batch is doing, for the window's status line.
    const QString& statusText() const { return shownStatus_; }

    // The clock's tick count, in milliseconds: what the batch's times are measured by.
    std::int64_t now() const;

    // The random engine of the pauses (tests fix its seed).
    void seed(std::uint32_t value) { random_.seed(value); }

signals:
    // A product's row changed (state, title, reason).
    void productChanged(std::size_t index);
    // The phase or the status text changed.
    void phaseChanged();
    // The batch came to an end: every product finished (complete) or stop().
    void ended(bool complete);

private:
    void scheduleNext(bool afterProduct);
    void startNext();
    void collectionFailed(const GbkText& reason);
    void collectionFinished(bool handedOver);
    void reviewsDone();
    void reviewsFailed(const GbkText& reason);
    void waitForUser(const GbkText& whatToDo);
    void userWaitOver();
    void makeCardAndExport();
    void exportDone();
    void makeComposites();
    void compositesDone(const std::vector<compose::Composer::Composite>& made);
    void finishProduct(bool ok, const GbkText& reason);
    void setPhase(Phase phase, const QString& status);
    std::filesystem::path productFolder() const;
    bool writeProductFile(const std::filesystem::path& name, std::string_view bytes);

    const ui::MainControls& main_;
    QPointer<coupon::Card> card_;
    QPointer<collect::Collection> collection_;
    QPointer<reviews::ReviewsController> reviews_;
    QPointer<reviews::ReviewExporter> exporter_;
    QPointer<compose::Composer> composer_;
    QPointer<coupon::Share> share_;

    // The single-product actions, disabled while the batch works on a product.
    SingleActionHold* hold_ = nullptr;
    std::optional<batch::Batch> batch_;
    std::optional<FolderLock> folderLock_; // held from the start to the end of a batch
    BatchSteps steps_;
    batch::PaceSettings pace_;
    std::mt19937 random_{std::random_device{}()};
    QTimer pauseTimer_;
    Phase phase_ = Phase::Idle;
    bool pauseAsked_ = false;
    QString status_;      // what the batch is doing
    QString shownStatus_; // the same, with a pause asked for
    GbkText error_;

    // The product in progress.
    std::optional<std::size_t> current_;
    batch::ProductReport report_;
    GbkText failure_;              // the collection's reason, before finished(false)
    std::vector<GbkText> lacking_; // pictures and photos it goes on without
    std::int64_t waitStarted_ = 0; // when the user's page appeared
    std::int64_t waited_ = 0;      // time the product spent waiting for the user
};

// Attaches the batch engine to the main window's parts, once.
BatchRunner& install_batch_runner(ui::MainWindow& main, coupon::Card& card, collect::Collection& collection,
                                  reviews::ReviewsController& reviews, reviews::ReviewExporter& exporter,
                                  compose::Composer& composer);

} // namespace qv::batch
