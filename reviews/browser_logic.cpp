#include "reviews/browser_logic.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "common/work_files.h"
#include "reviews/extraction.h"
#include "reviews/page_events.h"
#include "reviews/review_records.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <array>

namespace qv::reviews {

using namespace Qt::Literals::StringLiterals;

namespace {

// The working file as text, read afresh each time: a page event may replace it while an
// extraction lets messages run.
GbkText read_working_file()
{
    return text_from_bytes(read_file(work::working_file()));
}

} // namespace

ReviewsController::ReviewsController(ui::MainWindow& main, ui::BrowserWindow& browser)
    : QObject(&browser), main_(main.controls()), browserWindow_(browser), browser_(browser.controls()),
      readPicture_(&qv::read_picture)
{
    connect(&browserWindow_.browser(), &ui::BrowserControl::loadFinished, this,
            &ReviewsController::onLoadFinished);

    connect(browser_.unblockButton, &QPushButton::clicked, this,
            [this] { browserWindow_.browser().navigate(ui::editText(browser_.checkAddress)); });

    connect(browser_.extractionTimer, &ui::PeriodTimer::tick, this, &ReviewsController::runExtraction);
}

void ReviewsController::collectReviews(std::string_view itemId)
{
    itemId_ = GbkText(itemId);
    ui::setEditTextGbk(browser_.itemIdBox, itemId_);
    browserWindow_.browser().navigate(to_qstring(review_list_address(site_hosts(), itemId_)));
}

ReviewsController::~ReviewsController() = default;

void ReviewsController::setPictureReader(PictureReader reader)
{
    readPicture_ = reader ? std::move(reader) : PictureReader(&qv::read_picture);
}

void ReviewsController::onLoadFinished()
{
    // The engine answers later; the procedure runs in the answer. The load's outcome does
    // not matter: a failed page is saved and tested like any other.
    QPointer<ReviewsController> self(this);
    browserWindow_.browser().requestSource([self](const QString& html) {
        if (self) {
            self->handlePageSource(html);
        }
    });
}

void ReviewsController::handlePageSource(const QString& html)
{
    const GbkText source = from_qstring(html);

    // The file gets the source itself rather than the box's text: a multi-line edit box
    // gives back its line ends and non-breaking spaces changed.
    ui::setEditTextGbk(browser_.pageSource, source);
    ensure_folder("C:\\"); // the drive's folder of a fresh data folder
    write_file(work::working_file(), source);

    const auto actions = page_event_actions(source, review_page_markers(), site_hosts(), itemId_);

    for (const PageAction& action : actions) {
        switch (action.kind) {
        case PageAction::Kind::SetClosable:
            ui::setEditTextGbk(browser_.closableFlag, action.text);
            break;
        case PageAction::Kind::ShowWindow:
            browserWindow_.show();
            break;
        case PageAction::Kind::HideWindow:
            browserWindow_.hide();
            break;
        case PageAction::Kind::Navigate:
            browserWindow_.browser().navigate(to_qstring(action.text));
            break;
        case PageAction::Kind::Status:
            ui::showStatusGbk(browser_.statusBar, action.text, action.number);
            break;
        case PageAction::Kind::SetCheckAddress:
            ui::setEditTextGbk(browser_.checkAddress, action.text);
            break;
        case PageAction::Kind::Pause:
            // A plain pause of the user-interface thread: nothing else runs meanwhile.
            QThread::msleep(static_cast<unsigned long>(action.number));
            break;
        case PageAction::Kind::EnableCheckButton:
            browser_.unblockButton->setEnabled(true);
            break;
        case PageAction::Kind::SetTimerPeriod:
            browser_.extractionTimer->setPeriod(action.number);
            break;
        }
    }
    emit pageHandled();
}

void ReviewsController::runExtraction()
{
    // collect_between lets window messages run, among them the next tick of 时钟3, which
    // keeps its period until the end of this one.
    if (extracting_) {
        return;
    }
    extracting_ = true;

    // The photos always belong to the last extraction, also when it finds none.
    clearPhotos();

    const ExtractionMarkers& markers = extraction_markers();
    QPlainTextEdit* collection = main_.reviewCollection;
    ExtractionResult result;

    if (is_blocking_response(read_working_file(), markers.blocked_flag)) {
        ui::setEditTextGbk(collection, fallback_review_text());
    } else {
        const bool copy_short = main_.pickShortReviews->isChecked();
        ReviewSelection selection = select_reviews(read_working_file(), markers, copy_short);
        if (!selection.collection_text.empty()) {
            ui::appendEditTextGbk(collection, selection.collection_text);
        }
        if (!selection.editing_text.empty()) {
            ui::appendEditTextGbk(main_.reviewEditor, selection.editing_text);
        }
        result.reviews = std::move(selection.kept);
        result.short_reviews = std::move(selection.short_ones);

        result.photo_addresses = photo_addresses(read_working_file(), markers);
        loadPhotos(result.photo_addresses);
    }

    ui::showStatusGbk(main_.statusBar, utf8_to_gbk("一键采集完成！"), 500);
    browser_.extractionTimer->setPeriod(0);

    last_ = std::move(result);
    collectForExport(read_working_file());
    extracting_ = false;
    emit extractionFinished();
}

void ReviewsController::clearPhotos()
{
    for (int n = 1; n <= kMaxPhotos; ++n) {
        if (file_exists(photo_path(n))) {
            delete_file(photo_path(n));
        }
    }
    for (ui::PictureBox* box : main_.photos()) {
        box->clearPicture();
    }
}

void ReviewsController::loadPhotos(const std::vector<GbkText>& addresses)
{
    const std::vector<GbkText> downloads = photo_downloads(addresses);
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        // Written even when empty; a missing photo folder simply leaves no file.
        write_file(photo_path(static_cast<int>(i) + 1), readPicture_(downloads[i]));
    }
    const auto boxes = main_.photos();
    for (int n = 1; n <= kMaxPhotos; ++n) {
        if (file_exists(photo_path(n))) {
            boxes[static_cast<std::size_t>(n - 1)]->setPicture(read_file(photo_path(n)));
        }
    }
}

void ReviewsController::collectForExport(std::string_view source)
{
    // What the export writes: the reviews of the page as the options keep them, also
    // when no option is on (placeholders for an empty review are never kept).
    std::vector<GbkText> seen;
    FilteredPage page = filter_reviews(parse_review_records(source), options_.filter, false, seen);
    collected_.item_id = itemId_;
    collected_.collected_at = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString();
    collected_.records = std::move(page.kept);
}

ReviewsController& install_reviews(ui::MainWindow& main, ui::BrowserWindow& browser)
{
    return ui::installOnce<ReviewsController>(browser, main, browser);
}

} // namespace qv::reviews
