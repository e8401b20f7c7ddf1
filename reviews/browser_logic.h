#pragma once
// The browser window's behaviour: every page that finishes loading is tested
// (page_events.h) and kept, with a copy in "C:\\p.txt" for the user; the timer 时钟3's
// tick cuts the reviews and photos out of the last page into the main window
// (extraction.h).

#include "common/text.h"
#include "reviews/page_events.h"
#include "reviews/page_source.h"
#include "reviews/review_export.h"
#include "reviews/review_options.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace qv {
class TransferRunner;
struct PictureOutcome;
struct WriteResult;
} // namespace qv

namespace qv::ui {
class FileJobs;
class BrowserWindow;
class MainWindow;
struct BrowserControls;
struct MainControls;
} // namespace qv::ui

namespace qv::reviews {

// The most review data one page of the review list may bring; more is refused unread.
inline constexpr std::size_t kMaxReviewPageBytes = std::size_t{16} * 1024 * 1024;

// The width of the status bar's text for the review flow's messages.
inline constexpr int kStatusWidth = 500;

// What the last extraction found, kept for the buttons that offer other photos or other
// short reviews. Empty before the first extraction and after one that met the site's
// blocking response.
struct ExtractionResult
{
    std::vector<GbkText> photo_addresses; // every photo address found, without "http://"
    std::vector<GbkText> reviews;         // every review kept, in page order
    std::vector<GbkText> short_reviews;   // the kept reviews shorter than 30 bytes
    GbkText comment;                      // what went into bjpl: the product's 评语
    std::vector<Bytes> photos;            // the photos read for tp1-tp3, empty where a read failed
    bool blocked = false;                 // the site answered with its blocking page
};

class ReviewsController final : public QObject
{
    Q_OBJECT
public:
    // Reads a picture address; empty bytes on any failure.
    using PictureReader = std::function<Bytes(std::string_view address)>;

    // A child of the browser window; the main window must outlive it.
    ReviewsController(ui::MainWindow& main, ui::BrowserWindow& browser);
    ~ReviewsController() override;

    // Starts collecting the reviews of an item: the browser goes to its review list, and
    // the page events that follow (sign-in, slider check, the review data) work for it.
    // `unreadPictures` names the product pictures the collection could not read and
    // `unwrittenFiles` the files it could not write (with why); the final status names
    // them again.
    void collectReviews(std::string_view itemId, std::vector<GbkText> unreadPictures = {},
                        std::vector<GbkText> unwrittenFiles = {});
    const GbkText& itemId() const { return itemId_; }

    // The options of the 评论 menu for the collections that follow.
    void setOptions(const ReviewOptions& options) { options_ = options; }
    const ReviewOptions& options() const { return options_; }

    const ExtractionResult& lastExtraction() const { return last_; }
    // The reviews of the last collection with their follow-ups and photos, for the export.
    const CollectedReviews& collected() const { return collected_; }
    bool extracting() const { return extracting_; }

    // Photos are read with qv::read_picture unless a test puts another reader here. The
    // extraction tick calls it on its worker thread, one read at a time; empty bytes
    // count as a read that failed.
    void setPictureReader(PictureReader reader);

    // The page-event procedure for a page source (already asked of the browser control).
    // The page is kept for the extraction; C:\\p.txt gets a copy for the user. Its text
    // is converted and the copy written on the main window's file worker, and its events
    // follow on this thread (pageHandled() when all have run). A page that comes while an
    // earlier one is still being handled (its conversion, its slider pause) waits for it.
    void handlePageSource(const QString& html);
    // The tick of 时钟3: the reviews of the last page handed over at once, the photos
    // read on a worker; extractionFinished() follows when the photos are in. A tick that
    // comes while the photos are on their way is dropped.
    void runExtraction();

    // Deletes photo files 1-3 and empties tp1-tp3.
    void clearPhotos();
    // Reads the first three of `addresses` (without scheme) into photo files 1-3 on the
    // transfer worker and shows them in tp1-tp3 when all are in (the buttons' other
    // photos); photosShown() follows. A batch still on its way is dropped; nothing
    // happens while an extraction reads its own photos.
    void loadPhotos(const std::vector<GbkText>& addresses);

    // While the review list is awaited after collectReviews(): armed, with the time-out
    // read from the settings. Stopped by the review data and by a page that waits for
    // the user.
    bool waitingForReviews() const { return loadTimeout_.isActive(); }
    // From collectReviews() until extractionFinished() or reviewsFailed().
    bool reviewStageActive() const { return reviewStage_; }
    // Ends the review stage quietly: no time-out, no further page of the list (its load
    // in the browser is stopped), no extraction; photo reads in flight are dropped. A sign-in or slider page
    // that waited for the user is let go: the browser window may close again and is hidden.
    void cancelReviewStage();

signals:
    // A page event has been handled completely.
    void pageHandled();
    // An extraction tick has ended; lastExtraction() holds its findings.
    void extractionFinished();
    // The review stage ended without reviews (GBK reason, as the status says it).
    void reviewsFailed(const qv::GbkText& reason);
    // A page waits for the user (sign-in or slider check); the status text says what to
    // do. userWaitOver() follows when the page has been passed.
    void waitingForUser(const qv::GbkText& whatToDo);
    void userWaitOver();
    // The photos asked for with loadPhotos() are in tp1-tp3.
    void photosShown();

private:
    void onLoadFinished(bool ok);
    // Stops the browser's load when the review stage ends early.
    void stopListLoad();
    void handleNextPage();
    void pageReady(PageSource source, const QString& boxText, const WriteResult& written);
    void runActions(std::vector<PageAction> actions, std::size_t from);
    void followReviewStage(const std::vector<PageAction>& actions);
    void reviewsTimedOut();
    enum class PhotoReads { Extraction, Buttons };
    void readPhotos(const std::vector<GbkText>& downloads, PhotoReads purpose);
    void photoArrived(std::size_t index, const PictureOutcome& outcome);
    void finishExtraction();
    void goToNextPage();
    void showMainStatus(const GbkText& text);
    // A file that could not be written, named in the status now and, during a
    // collection, again where it ends.
    void noteUnwritten(const GbkText& name, const WriteResult& result);

    const ui::MainControls& main_;
    ui::BrowserWindow& browserWindow_;
    const ui::BrowserControls& browser_;
    ui::FileJobs& files_; // the main window's
    GbkText itemId_;
    int page_ = 1;     // the page of the review list being read
    SeenReviews seen_; // review texts collected in this run, for 去除重复评论
    ReviewOptions options_;
    // The options and the short-review box the review stage in progress started with.
    ReviewOptions stageOptions_;
    bool stageCopyShort_ = false;
    PictureReader readPicture_;
    bool customReader_ = false;
    ExtractionResult last_;
    CollectedReviews collected_;
    bool extracting_ = false;

    // Page sources waiting for their page event, and whether one is under way.
    std::deque<QString> pages_;
    bool handlingPage_ = false;

    // The review stage of a collection: from collectReviews() to the end of the next
    // extraction.
    bool reviewStage_ = false;
    bool userWait_ = false;    // a page of this stage waits for the user
    bool stoppedLoad_ = false; // stopListLoad() has stopped a load whose end is not in yet
    QTimer loadTimeout_;
    std::vector<GbkText> unread_;    // pictures of this collection that could not be read
    int refusedPages_ = 0;           // pages of this collection whose data was too large
    std::vector<GbkText> unwritten_; // files of this collection that could not be written
    PageSource source_;              // the last page handed over, what the extraction cuts

    // The extraction in progress, while its photos are read.
    ExtractionResult pending_;
    std::size_t photosLeft_ = 0;
    std::vector<Bytes> photoBytes_;                  // the photos read so far, in the order asked for
    PhotoReads photoReads_ = PhotoReads::Extraction; // whose photos are being read

    // Last: goes first, so no read outlives what its delivery touches.
    std::unique_ptr<TransferRunner> transfers_;
};

// Attaches the page events, yjcj5 and 时钟3 to the windows, once. Returns the controller,
// owned by the browser window (the one already there on a second call).
ReviewsController& install_reviews(ui::MainWindow& main, ui::BrowserWindow& browser);

} // namespace qv::reviews
