#include "reviews/browser_logic.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/sites.h"
#include "common/transfer_runner.h"
#include "common/work_files.h"
#include "reviews/extraction.h"
#include "reviews/page_events.h"
#include "reviews/review_records.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/file_jobs.h"
#include "ui/install_once.h"
#include "ui/layout.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <utility>

namespace qv::reviews {

using namespace Qt::Literals::StringLiterals;

namespace {

GbkText refused_page_text()
{
    return utf8_to_gbk("评论数据超过") +
           format_integer(static_cast<long long>(kMaxReviewPageBytes / (std::size_t{1024} * 1024))) +
           utf8_to_gbk(" MB，不是评论列表，此页未采集");
}

bool has_action(const std::vector<PageAction>& actions, PageAction::Kind kind)
{
    return std::any_of(actions.begin(), actions.end(),
                       [kind](const PageAction& a) { return a.kind == kind; });
}

GbkText loading_reviews_text()
{
    return utf8_to_gbk("一键采集中，正在加载评论，请稍等！");
}

} // namespace

ReviewsController::ReviewsController(ui::MainWindow& main, ui::BrowserWindow& browser)
    : QObject(&browser), main_(main.controls()), browserWindow_(browser), browser_(browser.controls()),
      files_(ui::file_jobs(main)), readPicture_(&qv::read_picture),
      transfers_(std::make_unique<TransferRunner>([this](std::function<void()> delivery) {
          QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
      }))
{
    ui::fillParameterBoxes(&main, extraction_marker_boxes());
    ui::fillParameterBoxes(&browser, review_page_marker_boxes());
    connect(&browserWindow_.browser(), &ui::BrowserControl::loadFinished, this,
            &ReviewsController::onLoadFinished);

    connect(browser_.unblockButton, &QPushButton::clicked, this,
            [this] { browserWindow_.browser().navigate(ui::editText(browser_.checkAddress)); });

    connect(browser_.extractionTimer, &ui::PeriodTimer::tick, this, &ReviewsController::runExtraction);

    loadTimeout_.setSingleShot(true);
    connect(&loadTimeout_, &QTimer::timeout, this, &ReviewsController::reviewsTimedOut);
}

void ReviewsController::collectReviews(std::string_view itemId, std::vector<GbkText> unreadPictures,
                                       std::vector<GbkText> unwrittenFiles)
{
    itemId_ = GbkText(itemId);
    // The product is collected with the options of its start: a switch of the 评论 menu
    // meanwhile is for the next one.
    stageOptions_ = options_;
    stageCopyShort_ = main_.pickShortReviews->isChecked();
    unread_ = std::move(unreadPictures);
    unwritten_ = std::move(unwrittenFiles);
    stoppedLoad_ = false;
    reviewStage_ = true;
    userWait_ = false;
    page_ = 1;
    ui::setEditTextGbk(browser_.itemIdBox, itemId_);
    showMainStatus(loading_reviews_text());
    ui::BrowserControl& control = browserWindow_.browser();
    control.navigate(to_qstring(review_list_address(site_hosts(), itemId_)));
    if (!control.usable()) {
        // No page will ever load; the program has already said what to install.
        reviewStage_ = false;
        unread_.clear();
        refusedPages_ = 0;
        const GbkText reason = utf8_to_gbk("评论加载失败：网页组件无法加载，请安装网页组件后重新启动本程序");
        showMainStatus(reason);
        // Told after the caller has finished handing the item over.
        QMetaObject::invokeMethod(
            this, [this, reason] { emit reviewsFailed(reason); }, Qt::QueuedConnection);
        return;
    }
    loadTimeout_.start(review_load_timeout());
}

ReviewsController::~ReviewsController() = default;

void ReviewsController::setPictureReader(PictureReader reader)
{
    customReader_ = static_cast<bool>(reader);
    readPicture_ = reader ? std::move(reader) : PictureReader(&qv::read_picture);
}

void ReviewsController::showMainStatus(const GbkText& text)
{
    ui::showStatusGbk(main_.statusBar, text, kStatusWidth);
}

void ReviewsController::noteUnwritten(const GbkText& name, const WriteResult& result)
{
    const GbkText entry = name + utf8_to_gbk("（") + result.reason() + utf8_to_gbk("）");
    showMainStatus(utf8_to_gbk("未能写入") + entry);
    if (reviewStage_ || extracting_) {
        // Named again where the collection ends.
        unwritten_.push_back(entry);
    }
}

void ReviewsController::stopListLoad()
{
    browserWindow_.browser().stop();
    stoppedLoad_ = true;
}

void ReviewsController::onLoadFinished(bool ok)
{
    // The failed end of a load stopped because its stage was over brings nothing.
    if (std::exchange(stoppedLoad_, false) && !ok) {
        return;
    }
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
    pages_.push_back(html);
    if (!handlingPage_) {
        handleNextPage();
    }
}

namespace {

// A page made ready on the file worker: its texts and its copy in C:\p.txt.
struct ReadyPage
{
    PageSource source;
    QString boxText; // the GBK text as the page-source box shows it
    WriteResult written;
};

ReadyPage ready_page(const QString& html, const std::filesystem::path& workingFile)
{
    ReadyPage page;
    const QByteArray utf8 = html.toUtf8();
    // The extraction works on this page as it is, whatever becomes of the working file.
    page.source =
        PageSource::from_utf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    page.boxText = to_qstring(page.source.gbk);
    // The drive's folder of a fresh data folder.
    std::error_code ignored;
    std::filesystem::create_directories(workingFile.parent_path(), ignored);
    // The file gets the source itself rather than the box's text: a multi-line edit box
    // gives back its line ends and non-breaking spaces changed.
    page.written = write_native_file(workingFile, page.source.gbk);
    return page;
}

} // namespace

void ReviewsController::handleNextPage()
{
    if (pages_.empty()) {
        return;
    }
    handlingPage_ = true;
    QString html = std::move(pages_.front());
    pages_.pop_front();
    // A page is megabytes of text to convert and write: the file worker does it, and the
    // page's events follow here when it is ready. Pages after it wait their turn.
    files_.run(
        this,
        [html = std::move(html), file = native_path(work::working_file())] { return ready_page(html, file); },
        [this](ReadyPage page) { pageReady(std::move(page.source), page.boxText, page.written); });
}

void ReviewsController::pageReady(PageSource source, const QString& boxText, const WriteResult& written)
{
    source_ = std::move(source);
    browser_.pageSource->setText(boxText);
    if (!written) {
        noteUnwritten(work::working_file(), written);
    }
    runActions(page_event_actions(source_.gbk, review_page_markers(), site_hosts(), itemId_, page_), 0);
}

void ReviewsController::runActions(std::vector<PageAction> actions, std::size_t from)
{
    for (std::size_t i = from; i < actions.size(); ++i) {
        const PageAction& action = actions[i];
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
        case PageAction::Kind::Pause: {
            // The rest of this page's actions follow when the pause is over; the windows
            // go on meanwhile, and a page that loads now waits its turn.
            const int ms = action.number;
            QTimer::singleShot(ms, this, [this, actions = std::move(actions), next = i + 1]() mutable {
                runActions(std::move(actions), next);
            });
            return;
        }
        case PageAction::Kind::EnableCheckButton:
            browser_.unblockButton->setEnabled(true);
            break;
        case PageAction::Kind::SetTimerPeriod:
            browser_.extractionTimer->setPeriod(action.number);
            break;
        }
    }
    followReviewStage(actions);
    handlingPage_ = false;
    emit pageHandled();
    if (!handlingPage_) {
        handleNextPage();
    }
}

void ReviewsController::followReviewStage(const std::vector<PageAction>& actions)
{
    if (!reviewStage_) {
        return;
    }
    using Kind = PageAction::Kind;
    const auto waitOver = [this] {
        if (userWait_) {
            userWait_ = false;
            emit userWaitOver();
        }
    };
    if (has_action(actions, Kind::SetTimerPeriod)) {
        // The review data is here, or the check has been passed and the list comes next:
        // the extraction takes over.
        loadTimeout_.stop();
        waitOver();
    } else if (has_action(actions, Kind::ShowWindow)) {
        // The user has to act in the browser window; that takes as long as it takes.
        loadTimeout_.stop();
        const GbkText whatToDo =
            has_action(actions, Kind::SetCheckAddress)
                ? utf8_to_gbk(
                      "请在弹出的窗口中点击【解除采集限制】，然后将滑动条拉到最右边，完成后会继续采集评论")
                : utf8_to_gbk("请在弹出的窗口中登录淘宝账号，登录后会继续采集评论");
        showMainStatus(whatToDo);
        userWait_ = true;
        emit waitingForUser(whatToDo);
    } else if (has_action(actions, Kind::Navigate)) {
        // Signed in: the review list is asked for again, and awaited again.
        showMainStatus(loading_reviews_text());
        loadTimeout_.start(review_load_timeout());
        waitOver();
    }
}

void ReviewsController::cancelReviewStage()
{
    if (reviewStage_) {
        stopListLoad();
    }
    if (userWait_) {
        // Nobody waits for that page any more: the window may close, and goes.
        ui::setEditTextGbk(browser_.closableFlag, "1");
        browserWindow_.hide();
    }
    loadTimeout_.stop();
    transfers_->cancel_all();
    browser_.extractionTimer->setPeriod(0);
    reviewStage_ = false;
    userWait_ = false;
    unread_.clear();
    refusedPages_ = 0;
    unwritten_.clear();
    pending_ = {};
    photosLeft_ = 0;
    page_ = 1;
    extracting_ = false;
}

void ReviewsController::reviewsTimedOut()
{
    // The user sees the page as far as it came; its request is closed.
    stopListLoad();
    reviewStage_ = false;
    userWait_ = false;
    unread_.clear();
    refusedPages_ = 0;
    unwritten_.clear();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds(loadTimeout_.interval()));
    const GbkText reason = utf8_to_gbk("评论加载失败：") + format_integer(seconds.count()) +
                           utf8_to_gbk("秒内没有收到评论，请查看弹出窗口中的页面，检查网络后重试");
    showMainStatus(reason);
    // The user sees whatever the browser holds: an error page, a page still loading.
    browserWindow_.show();
    emit reviewsFailed(reason);
}

void ReviewsController::runExtraction()
{
    // collect_between lets window messages run, among them the next tick of 时钟3, which
    // keeps its period until the photos are in.
    if (extracting_) {
        return;
    }
    extracting_ = true;
    loadTimeout_.stop();
    if (photoReads_ == PhotoReads::Buttons && photosLeft_ > 0) {
        // Other photos asked for by a button give way to the new collection's.
        transfers_->cancel_all();
        photosLeft_ = 0;
    }

    const bool firstPage = page_ <= 1;
    if (firstPage) {
        // The photos always belong to the last extraction, also when it finds none.
        clearPhotos();
        pending_ = {};
        // 去除重复评论 leaves out what cjpl already holds, from earlier collections too.
        std::vector<GbkText> collected = reviews_in_collection(ui::editTextGbk(main_.reviewCollection));
        seen_ =
            SeenReviews(std::make_move_iterator(collected.begin()), std::make_move_iterator(collected.end()));
        collected_ = {};
        collected_.item_id = itemId_;
        collected_.collected_at =
            QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s).toStdString();
    }

    const ExtractionMarkers& markers = extraction_markers();
    QPlainTextEdit* collection = main_.reviewCollection;
    bool pageHasReviews = false;

    // The last page the browser handed over, the one the working file was written from.
    const PageSource& page = source_;
    if (is_blocking_response(page.gbk, markers.blocked_flag)) {
        ui::setEditTextGbk(collection, fallback_review_text());
        pending_.blocked = true;
    } else if (page.unicode.size() > kMaxReviewPageBytes) {
        // A page of reviews is some tens of kilobytes: data this large is no review list,
        // and is refused rather than read.
        ++refusedPages_;
        showMainStatus(refused_page_text());
    } else {
        const bool copy_short = reviewStage_ ? stageCopyShort_ : main_.pickShortReviews->isChecked();
        ReviewSelection selection;
        std::vector<GbkText> photos;
        const std::vector<ReviewRecord> records = parse_review_records(page);
        const ReviewOptions& options = reviewStage_ ? stageOptions_ : options_;
        if (options.filter.any()) {
            FilteredPage page = filter_reviews(records, options.filter, copy_short, seen_);
            selection = std::move(page.selection);
            photos = std::move(page.photos);
            collected_.records.insert(collected_.records.end(), page.kept.begin(), page.kept.end());
        } else {
            // Every option off: the page is cut by its markers, as it always was.
            selection = select_reviews(page.gbk, markers, copy_short);
            photos = photo_addresses(page.gbk, markers);
            SeenReviews none;
            FilteredPage page = filter_reviews(records, {}, false, none);
            collected_.records.insert(collected_.records.end(), page.kept.begin(), page.kept.end());
        }
        pageHasReviews = !records.empty() || !selection.kept.empty();
        if (!selection.collection_text.empty()) {
            ui::appendEditTextGbk(collection, selection.collection_text);
        }
        if (!selection.editing_text.empty()) {
            ui::appendEditTextGbk(main_.reviewEditor, selection.editing_text);
            pending_.comment += selection.editing_text;
        }
        auto append = [](std::vector<GbkText>& to, std::vector<GbkText>& from) {
            to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        };
        append(pending_.reviews, selection.kept);
        append(pending_.short_reviews, selection.short_ones);
        append(pending_.photo_addresses, photos);

        if (options.multi_page && pageHasReviews && page_ < options.max_pages && reviewStage_) {
            goToNextPage();
            return;
        }
    }
    // The last page read: the first photos of all the pages are shown.
    const std::vector<GbkText> downloads = photo_downloads(pending_.photo_addresses);
    photosLeft_ = downloads.size();
    if (downloads.empty()) {
        finishExtraction();
        return;
    }

    showMainStatus(utf8_to_gbk("一键采集中，正在读取评论图片，请稍等！"));
    readPhotos(downloads, PhotoReads::Extraction);
}

void ReviewsController::readPhotos(const std::vector<GbkText>& downloads, PhotoReads purpose)
{
    photoReads_ = purpose;
    photosLeft_ = downloads.size();
    photoBytes_.assign(downloads.size(), Bytes());
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        auto deliver = [this, i](const PictureOutcome& outcome) { photoArrived(i, outcome); };
        if (!customReader_) {
            read_picture_later(*transfers_, downloads[i], std::move(deliver));
            continue;
        }
        transfers_->submit(
            [read = readPicture_, address = downloads[i]](const StopToken&) {
                PictureOutcome outcome;
                outcome.bytes = read(address);
                if (outcome.bytes.empty()) {
                    outcome.error = FetchError::EmptyBody;
                }
                return outcome;
            },
            std::move(deliver));
    }
}

void ReviewsController::goToNextPage()
{
    ++page_;
    browser_.extractionTimer->setPeriod(0);
    extracting_ = false;
    showMainStatus(
        utf8_to_gbk("一键采集中，正在读取第") + format_integer(page_) + utf8_to_gbk("页评论（已采集") +
        format_integer(static_cast<long long>(pending_.reviews.size())) + utf8_to_gbk("条），请稍等！"));
    browserWindow_.browser().navigate(to_qstring(review_list_address(site_hosts(), itemId_, page_)));
    loadTimeout_.start(review_load_timeout());
}

void ReviewsController::photoArrived(std::size_t index, const PictureOutcome& outcome)
{
    const int n = static_cast<int>(index) + 1;
    const GbkText name = utf8_to_gbk("评论图片") + format_integer(n);
    const bool extraction = photoReads_ == PhotoReads::Extraction;
    if (!outcome.ok()) {
        if (extraction) {
            unread_.push_back(name);
        }
        showMainStatus(describe_failure(outcome, name));
    }
    // Written whole, also when empty, for the user; the boxes show the bytes read.
    if (const WriteResult written = write_file(photo_path(n), outcome.bytes); !written) {
        noteUnwritten(name, written);
    }
    if (index < photoBytes_.size()) {
        photoBytes_[index] = outcome.bytes;
    }
    if (--photosLeft_ > 0) {
        return;
    }
    const auto boxes = main_.photos();
    for (std::size_t i = 0; i < photoBytes_.size() && i < boxes.size(); ++i) {
        boxes[i]->setPicture(photoBytes_[i]);
    }
    if (extraction) {
        pending_.photos = std::move(photoBytes_);
    }
    photoBytes_.clear();
    if (extraction) {
        finishExtraction();
    } else {
        emit photosShown();
    }
}

void ReviewsController::finishExtraction()
{
    GbkText done = utf8_to_gbk("一键采集完成！");
    if (!unread_.empty()) {
        // The pictures that could not be read, named once more where the run ends.
        done += utf8_to_gbk("（");
        for (std::size_t i = 0; i < unread_.size(); ++i) {
            done += (i > 0 ? utf8_to_gbk("、") : GbkText()) + unread_[i];
        }
        done += utf8_to_gbk("未能读取）");
    }
    if (refusedPages_ > 0) {
        done += utf8_to_gbk("（") + refused_page_text() + utf8_to_gbk("）");
    }
    if (!unwritten_.empty()) {
        done += utf8_to_gbk("（未能写入");
        for (std::size_t i = 0; i < unwritten_.size(); ++i) {
            done += (i > 0 ? utf8_to_gbk("、") : GbkText()) + unwritten_[i];
        }
        done += utf8_to_gbk("）");
    }
    showMainStatus(done);
    browser_.extractionTimer->setPeriod(0);

    last_ = std::move(pending_);
    pending_ = {};
    unread_.clear();
    refusedPages_ = 0;
    unwritten_.clear();
    reviewStage_ = false;
    page_ = 1;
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
    if (extracting_) {
        return; // the extraction's own photos are on their way
    }
    // A batch asked for earlier and not in yet gives way to this one.
    transfers_->cancel_all();
    const std::vector<GbkText> downloads = photo_downloads(addresses);
    if (downloads.empty()) {
        photosLeft_ = 0;
        emit photosShown();
        return;
    }
    readPhotos(downloads, PhotoReads::Buttons);
}

ReviewsController& install_reviews(ui::MainWindow& main, ui::BrowserWindow& browser)
{
    return ui::installOnce<ReviewsController>(browser, main, browser);
}

} // namespace qv::reviews
