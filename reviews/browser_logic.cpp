#include "reviews/browser_logic.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/sites.h"
#include "common/work_files.h"
#include "reviews/extraction.h"
#include "reviews/page_events.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <array>

namespace qv::reviews {

using namespace Qt::Literals::StringLiterals;

namespace {

PageMarkers read_page_markers(ui::BrowserWindow& window)
{
    const auto text = [&window](const char* name) {
        return ui::editTextGbk(ui::child<QWidget>(&window, name));
    };
    return PageMarkers{
        .hqhdt2 = text("hqhdt2"),
        .hqhdt3 = text("hqhdt3"),
        .hqhdt4 = text("hqhdt4"),
        .hqhdt7 = text("hqhdt7"),
        .hqhdt8 = text("hqhdt8"),
    };
}

ExtractionMarkers read_extraction_markers(ui::MainWindow& window)
{
    const auto text = [&window](const char* name) {
        return ui::editTextGbk(ui::child<QWidget>(&window, name));
    };
    return ExtractionMarkers{
        .rgv587 = text("rgv587"),
        .hqpl = text("hqpl"),
        .hqpl2 = text("hqpl2"),
        .hqtpz = text("hqtpz"),
        .hqtpy = text("hqtpy"),
    };
}

// The working file as text, read afresh each time: a page event may replace it while an
// extraction lets messages run.
GbkText read_working_file()
{
    return text_from_bytes(read_file(work::working_file()));
}

} // namespace

ReviewsController::ReviewsController(ui::MainWindow& main, ui::BrowserWindow& browser)
    : QObject(&browser), main_(main), browser_(browser), readPicture_(&qv::read_picture)
{
    setObjectName(u"reviewsController"_s);

    connect(&browser_.browser(), &ui::BrowserControl::loadFinished, this, &ReviewsController::onLoadFinished);

    connect(ui::child<QPushButton>(&browser_, "yjcj5"), &QPushButton::clicked, this,
            [this] { browser_.browser().navigate(ui::editText(ui::child<QWidget>(&browser_, "编辑框5"))); });

    connect(ui::child<ui::PeriodTimer>(&browser_, "时钟3"), &ui::PeriodTimer::tick, this,
            &ReviewsController::runExtraction);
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
    browser_.browser().requestSource([self](const QString& html) {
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
    ui::setEditTextGbk(ui::child<ui::ParameterText>(&browser_, "编辑框6"), source);
    ensure_folder("C:\\"); // the drive's folder of a fresh data folder
    write_file(work::working_file(), source);

    const GbkText item_id = ui::editTextGbk(ui::child<QLineEdit>(&browser_, "hqddtbid"));
    const auto actions = page_event_actions(source, read_page_markers(browser_), site_hosts(), item_id);

    for (const PageAction& action : actions) {
        switch (action.kind) {
        case PageAction::Kind::SetClosable:
            ui::setEditTextGbk(ui::child<QLineEdit>(&browser_, "kfbgb"), action.text);
            break;
        case PageAction::Kind::ShowWindow:
            browser_.show();
            break;
        case PageAction::Kind::HideWindow:
            browser_.hide();
            break;
        case PageAction::Kind::Navigate:
            browser_.browser().navigate(to_qstring(action.text));
            break;
        case PageAction::Kind::Status:
            ui::showStatusGbk(ui::child<ui::StatusBar>(&browser_, "状态条2"), action.text, action.number);
            break;
        case PageAction::Kind::SetCheckAddress:
            ui::setEditTextGbk(ui::child<QLineEdit>(&browser_, "编辑框5"), action.text);
            break;
        case PageAction::Kind::Pause:
            // A plain pause of the user-interface thread: nothing else runs meanwhile.
            QThread::msleep(static_cast<unsigned long>(action.number));
            break;
        case PageAction::Kind::EnableCheckButton:
            ui::child<QPushButton>(&browser_, "yjcj5")->setEnabled(true);
            break;
        case PageAction::Kind::SetTimerPeriod:
            ui::child<ui::PeriodTimer>(&browser_, "时钟3")->setPeriod(action.number);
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

    const ExtractionMarkers markers = read_extraction_markers(main_);
    auto* collection = ui::child<QPlainTextEdit>(&main_, "cjpl");
    ExtractionResult result;

    if (is_blocking_response(read_working_file(), markers.rgv587)) {
        ui::setEditTextGbk(collection, fallback_review_text());
    } else {
        const bool copy_short = ui::child<QCheckBox>(&main_, "sjscpl")->isChecked();
        ReviewSelection selection = select_reviews(read_working_file(), markers, copy_short);
        if (!selection.collection_text.empty()) {
            ui::appendEditTextGbk(collection, selection.collection_text);
        }
        if (!selection.editing_text.empty()) {
            ui::appendEditTextGbk(ui::child<QPlainTextEdit>(&main_, "bjpl"), selection.editing_text);
        }
        result.reviews = std::move(selection.kept);
        result.short_reviews = std::move(selection.short_ones);

        result.photo_addresses = photo_addresses(read_working_file(), markers);
        loadPhotos(result.photo_addresses);
    }

    ui::showStatusGbk(ui::child<ui::StatusBar>(&main_, "状态条1"), utf8_to_gbk("一键采集完成！"), 500);
    ui::child<ui::PeriodTimer>(&browser_, "时钟3")->setPeriod(0);

    last_ = std::move(result);
    extracting_ = false;
    emit extractionFinished();
}

std::array<ui::PictureBox*, kMaxPhotos> ReviewsController::photoBoxes() const
{
    return {ui::child<ui::PictureBox>(&main_, "tp1"), ui::child<ui::PictureBox>(&main_, "tp2"),
            ui::child<ui::PictureBox>(&main_, "tp3")};
}

void ReviewsController::clearPhotos()
{
    for (int n = 1; n <= kMaxPhotos; ++n) {
        if (file_exists(photo_path(n))) {
            delete_file(photo_path(n));
        }
    }
    for (ui::PictureBox* box : photoBoxes()) {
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
    const auto boxes = photoBoxes();
    for (int n = 1; n <= kMaxPhotos; ++n) {
        if (file_exists(photo_path(n))) {
            boxes[static_cast<std::size_t>(n - 1)]->setPicture(read_file(photo_path(n)));
        }
    }
}

ReviewsController& install_reviews(ui::MainWindow& main, ui::BrowserWindow& browser)
{
    if (ReviewsController* installed = reviews_controller(browser)) {
        return *installed;
    }
    return *new ReviewsController(main, browser); // owned by the browser window
}

ReviewsController* reviews_controller(const ui::BrowserWindow& browser)
{
    return browser.findChild<ReviewsController*>(u"reviewsController"_s, Qt::FindDirectChildrenOnly);
}

} // namespace qv::reviews
