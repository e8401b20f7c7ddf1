#pragma once
// The browser window's behaviour: every page that finishes loading is saved to
// "C:\\p.txt" and tested (page_events.h); the timer 时钟3's tick cuts the reviews and
// photos out of that file into the main window (extraction.h).

#include "common/text.h"
#include "reviews/review_export.h"
#include "reviews/review_options.h"

#include <QObject>

#include <functional>
#include <string_view>
#include <vector>

namespace qv::ui {
class BrowserWindow;
class MainWindow;
struct BrowserControls;
struct MainControls;
} // namespace qv::ui

namespace qv::reviews {

// What the last extraction found, kept for the buttons that offer other photos or other
// short reviews. Empty before the first extraction and after one that met the site's
// blocking response.
struct ExtractionResult
{
    std::vector<GbkText> photo_addresses; // every photo address found, without "http://"
    std::vector<GbkText> reviews;         // every review kept, in page order
    std::vector<GbkText> short_reviews;   // the kept reviews shorter than 30 bytes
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
    void collectReviews(std::string_view itemId);
    const GbkText& itemId() const { return itemId_; }

    // The options of the 评论 menu for the collections that follow.
    void setOptions(const ReviewOptions& options) { options_ = options; }
    const ReviewOptions& options() const { return options_; }

    const ExtractionResult& lastExtraction() const { return last_; }
    // The reviews of the last collection with their follow-ups and photos, for the export.
    const CollectedReviews& collected() const { return collected_; }
    bool extracting() const { return extracting_; }

    // Photos are read with qv::read_picture unless a test puts another reader here.
    void setPictureReader(PictureReader reader);

    // The page-event procedure for a page source (already asked of the browser control).
    void handlePageSource(const QString& html);
    // The tick of 时钟3. A tick that comes while another one runs (its message pumping
    // lets timer events through) is dropped.
    void runExtraction();

    // Deletes photo files 1-3 and empties tp1-tp3.
    void clearPhotos();
    // Reads the first three of `addresses` (without scheme) into photo files 1-3 and
    // shows them in tp1-tp3.
    void loadPhotos(const std::vector<GbkText>& addresses);

signals:
    // A page event has been handled completely.
    void pageHandled();
    // An extraction tick has ended; lastExtraction() holds its findings.
    void extractionFinished();

private:
    void onLoadFinished();
    void collectForExport(std::string_view source);

    const ui::MainControls& main_;
    ui::BrowserWindow& browserWindow_;
    const ui::BrowserControls& browser_;
    GbkText itemId_;
    ReviewOptions options_;
    PictureReader readPicture_;
    ExtractionResult last_;
    CollectedReviews collected_;
    bool extracting_ = false;
};

// Attaches the page events, yjcj5 and 时钟3 to the windows, once. Returns the controller,
// owned by the browser window (the one already there on a second call).
ReviewsController& install_reviews(ui::MainWindow& main, ui::BrowserWindow& browser);

} // namespace qv::reviews
