#include "batch/batch_runner.h"

#include "collect/collection.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/work_files.h"
#include "compose/composer.h"
#include "coupon/card.h"
#include "coupon/post_text.h"
#include "coupon/share.h"
#include "library/recording.h"
#include "library/worker.h"
#include "reviews/browser_logic.h"
#include "reviews/review_exporter.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/qtext.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <system_error>

namespace qv::batch {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

fs::path utf8_path(const char* name)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
}

QString shown(const GbkText& gbk)
{
    return to_qstring(gbk);
}

// The card's PNG copy; empty when it cannot be encoded.
QByteArray png_from_image(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG")) {
        return {};
    }
    return png;
}

std::string_view bytes_view(const Bytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "a；b": the things a finished product lacks, in the order they were found.
GbkText joined(const std::vector<GbkText>& parts)
{
    GbkText text;
    for (const GbkText& part : parts) {
        text += (text.empty() ? GbkText() : utf8_to_gbk("；")) + part;
    }
    return text;
}

// The export names its files in UTF-8.
GbkText joined_gbk(const std::vector<std::string>& utf8)
{
    GbkText text;
    for (const std::string& part : utf8) {
        text += (text.empty() ? GbkText() : utf8_to_gbk("、")) + utf8_to_gbk(part);
    }
    return text;
}

} // namespace

fs::path composite_file_name(int n)
{
    return utf8_path("合成图片") += fs::path(std::to_string(n) + ".gif");
}

BatchRunner::BatchRunner(ui::MainWindow& main, coupon::Card& card, collect::Collection& collection,
                         reviews::ReviewsController& reviews, reviews::ReviewExporter& exporter,
                         compose::Composer& composer)
    : QObject(&main), main_(main.controls()), card_(&card), collection_(&collection), reviews_(&reviews),
      exporter_(&exporter), composer_(&composer), share_(&coupon::install_share(main))
{
    const ui::MainControls& c = main_;
    hold_ = new SingleActionHold(
        {c.collectButton, c.clearAddressButton, c.composeButton, c.nextPhotosButton, c.saveCardButton},
        {c.exportReviews}, u"批量采集进行中"_s, this);
    pauseTimer_.setSingleShot(true);
    connect(&pauseTimer_, &QTimer::timeout, this, &BatchRunner::startNext);
    // However the batch ends, its folder is free for the next one.
    connect(this, &BatchRunner::ended, this, [this] {
        if (batch_) {
            batch_->release_folder();
        }
    });

    connect(&collection, &collect::Collection::failed, this, &BatchRunner::collectionFailed);
    connect(&collection, &collect::Collection::finished, this, &BatchRunner::collectionFinished);
    connect(&reviews, &reviews::ReviewsController::extractionFinished, this, &BatchRunner::reviewsDone);
    connect(&reviews, &reviews::ReviewsController::reviewsFailed, this, &BatchRunner::reviewsFailed);
    connect(&reviews, &reviews::ReviewsController::waitingForUser, this, &BatchRunner::waitForUser);
    connect(&reviews, &reviews::ReviewsController::userWaitOver, this, &BatchRunner::userWaitOver);
    connect(&exporter, &reviews::ReviewExporter::finished, this, &BatchRunner::exportDone);
    // Closing the program ends the batch where it is; the product in progress waits for
    // the next start.
    connect(&main, &ui::MainWindow::closing, this, [this] {
        if (active()) {
            stop();
        }
    });
}

BatchRunner::~BatchRunner() = default;

std::int64_t BatchRunner::now() const
{
    return clock().tick_count();
}

void BatchRunner::setPhase(Phase phase, const QString& status)
{
    phase_ = phase;
    status_ = status;
    // A pause asked for during a product is told until the product ends, whatever step
    // it is at.
    shownStatus_ = status_;
    if (pauseAsked_ && active() && phase_ != Phase::Paused) {
        shownStatus_ += u"（当前商品完成后暂停）"_s;
    }
    // The single-product actions work on the boxes and files the batch's product is
    // using: they wait until the batch ends, stops or is held between two products.
    hold_->setHeld(active() && phase_ != Phase::Paused);
    emit phaseChanged();
}

bool BatchRunner::start(const fs::path& folder, const std::vector<batch::BatchEntry>& list,
                        const BatchSteps& steps, const batch::PaceSettings& pace)
{
    auto opened = std::make_unique<batch::Batch>(folder);
    if (!opened->open(list)) {
        error_ = opened->error();
        return false;
    }
    return start(std::move(opened), steps, pace);
}

bool BatchRunner::start(std::unique_ptr<batch::Batch> opened, const BatchSteps& steps,
                        const batch::PaceSettings& pace)
{
    error_.clear();
    if (active()) {
        error_ = utf8_to_gbk("批量采集已经在进行");
        return false;
    }
    if (!collection_ || !reviews_ || !card_ || !exporter_ || !composer_) {
        error_ = utf8_to_gbk("程序正在关闭");
        return false;
    }
    if (collection_->running() || reviews_->reviewStageActive()) {
        error_ = utf8_to_gbk("一键采集正在进行，请等它完成后再开始批量采集");
        return false;
    }
    if (exporter_->running()) {
        error_ = utf8_to_gbk("评论正在导出，请等它完成后再开始批量采集");
        return false;
    }
    batch_ = std::move(opened);
    // A write that fails on the batch's worker stops the batch here, on the window thread.
    batch_->on_write_failure([this](const GbkText& why) {
        QMetaObject::invokeMethod(
            this, [this, why] { stateUnwritable(why); }, Qt::QueuedConnection);
    });
    // A batch that has come to its end is started again for the products that failed.
    const auto& products = batch_->products();
    const bool anyFailed = std::any_of(products.begin(), products.end(), [](const batch::ProductRecord& p) {
        return p.state == batch::ProductState::Failed;
    });
    if (!batch_->next() && anyFailed && !batch_->retry_failed()) {
        error_ = batch_->error();
        batch_.reset();
        return false;
    }
    steps_ = steps;
    pace_ = pace;
    pauseAsked_ = false;
    startNext();
    return true;
}

void BatchRunner::pause()
{
    if (!active() || phase_ == Phase::Paused) {
        return;
    }
    pauseAsked_ = true;
    if (phase_ == Phase::Pausing) {
        pauseTimer_.stop();
        batch_->write_copy();
        setPhase(Phase::Paused, u"已暂停，点击【继续】接着采集"_s);
        return;
    }
    setPhase(phase_, status_);
}

void BatchRunner::resume()
{
    if (!pauseAsked_) {
        return;
    }
    // While held, the user may have started a product of their own: the batch goes on
    // once it is done, not over it.
    if (phase_ == Phase::Paused && collection_ && reviews_ && exporter_ &&
        (collection_->running() || reviews_->reviewStageActive() || exporter_->running())) {
        setPhase(Phase::Paused, u"一键采集或评论导出正在进行，请等它完成后再点击【继续】"_s);
        return;
    }
    pauseAsked_ = false;
    if (phase_ == Phase::Paused) {
        startNext();
        return;
    }
    setPhase(phase_, status_);
}

void BatchRunner::stop()
{
    if (!active()) {
        return;
    }
    pauseTimer_.stop();
    // The phase goes first: cancelling the steps below reports back to this runner.
    phase_ = Phase::Idle;
    pauseAsked_ = false;
    if (current_) {
        const std::size_t index = *current_;
        current_.reset();
        if (collection_) {
            collection_->cancel();
        }
        if (reviews_) {
            reviews_->cancelReviewStage();
        }
        if (exporter_) {
            exporter_->cancel();
        }
        if (composer_) {
            composer_->cancelComposites();
        }
        if (!batch_->abandon(index)) {
            error_ = batch_->error();
        }
        emit productChanged(index);
    }
    batch_->write_copy();
    setPhase(Phase::Idle, u"已停止，再次点击【开始】会从未完成的商品接着采集"_s);
    emit ended(false);
}

void BatchRunner::scheduleNext(bool afterProduct)
{
    if (!batch_->next()) {
        batch_->write_copy();
        const batch::BatchProgress p = batch_->progress(now(), pace_.base);
        const QString text = u"批量采集结束：完成 %1 个，失败 %2 个"_s.arg(p.done).arg(p.failed);
        setPhase(Phase::Finished, text);
        emit ended(true);
        return;
    }
    if (pauseAsked_) {
        batch_->write_copy();
        setPhase(Phase::Paused, u"已暂停，点击【继续】接着采集"_s);
        return;
    }
    if (!afterProduct) {
        startNext();
        return;
    }
    const std::chrono::milliseconds pause = batch::next_pause(pace_, random_);
    setPhase(Phase::Pausing,
             u"%1 秒后采集下一个商品"_s.arg(static_cast<double>(pause.count()) / 1000.0, 0, 'f', 1));
    pauseTimer_.start(pause);
}

void BatchRunner::startNext()
{
    const std::optional<std::size_t> next = batch_->next();
    if (!next || pauseAsked_) {
        scheduleNext(false);
        return;
    }
    const std::size_t index = *next;
    if (!batch_->start(index, now())) {
        error_ = batch_->error();
        batch_->write_copy();
        setPhase(Phase::Idle, u"批量采集停止：%1"_s.arg(shown(error_)));
        emit ended(false);
        return;
    }
    current_ = index;
    report_ = {};
    lacking_.clear();
    failure_.clear();
    waited_ = 0;
    emit productChanged(index);

    const batch::ProductRecord& product = batch_->products()[index];
    const auto total = batch_->products().size();
    setPhase(Phase::Collecting,
             u"正在采集第 %1/%2 个商品（%3）"_s.arg(index + 1).arg(total).arg(shown(product.item_id)));
    // The product is run from what the window holds now: what the user changes later
    // goes to the next product.
    collect::ProductRequest request;
    request.address = collect::clean_address(product.address);
    request.rate = ui::editTextGbk(main_.discountRate);
    request.link = product.link;
    request.design = card_->content();
    layout_ = card_->layout(share_ ? share_->qrModulePixels() : coupon::kQrDefault);
    postTemplate_ = ui::editTextGbk(main_.postTemplate);
    record_ = {};
    collection_->runProduct(request);
}

void BatchRunner::collectionFailed(const GbkText& reason)
{
    if (phase_ == Phase::Collecting) {
        failure_ = reason;
    }
}

void BatchRunner::collectionFinished(bool handedOver)
{
    if (phase_ != Phase::Collecting || !current_) {
        return;
    }
    if (!handedOver) {
        if (failure_.empty()) {
            // Cancelled without failing: the program is closing (its collection goes
            // first). The product waits for the next start, as after 停止.
            stop();
            return;
        }
        finishProduct(false, failure_);
        return;
    }
    // Pictures the product goes on without; its reason names them when it is done.
    record_ = collection_->lastRun();
    const collect::ProductRun& run = record_;
    lacking_ = run.picture_problems;
    // The fields as the page gave them and the prices the collection computed.
    report_.title = run.fields.title;
    report_.shop = run.fields.shop_name;
    report_.price = run.fields.price;
    report_.coupon = run.prices.coupon;
    report_.after_coupon = run.prices.after;
    emit productChanged(*current_);
    if (report_.price.empty()) {
        // The site's page for a product taken down still has a title ("…宝贝不存在"); a
        // folder and a card for it would pass it off as collected.
        reviews_->cancelReviewStage();
        finishProduct(false, utf8_to_gbk("商品页面里没有价格：商品可能已下架或不存在，请检查地址"));
        return;
    }
    setPhase(Phase::Reviews, status_ + u"：正在加载评论"_s);
}

void BatchRunner::waitForUser(const GbkText& whatToDo)
{
    if (phase_ != Phase::Reviews) {
        return;
    }
    waitStarted_ = now();
    setPhase(Phase::WaitingForUser, u"批量采集等待中：%1"_s.arg(shown(whatToDo)));
}

void BatchRunner::userWaitOver()
{
    if (phase_ != Phase::WaitingForUser) {
        return;
    }
    waited_ += std::max<std::int64_t>(0, now() - waitStarted_);
    const batch::ProductRecord& product = batch_->products()[*current_];
    setPhase(Phase::Reviews, u"正在采集第 %1/%2 个商品（%3）：正在加载评论"_s.arg(*current_ + 1)
                                 .arg(batch_->products().size())
                                 .arg(shown(product.item_id)));
}

void BatchRunner::reviewsFailed(const GbkText& reason)
{
    if (phase_ != Phase::Reviews && phase_ != Phase::WaitingForUser) {
        return;
    }
    if (phase_ == Phase::WaitingForUser) {
        waited_ += std::max<std::int64_t>(0, now() - waitStarted_);
    }
    finishProduct(false, reason);
}

void BatchRunner::reviewsDone()
{
    if ((phase_ != Phase::Reviews && phase_ != Phase::WaitingForUser) || !current_) {
        return;
    }
    if (phase_ == Phase::WaitingForUser) {
        waited_ += std::max<std::int64_t>(0, now() - waitStarted_);
    }
    const reviews::ExtractionResult& found = reviews_->lastExtraction();
    if (found.blocked) {
        finishProduct(false, utf8_to_gbk("评论页面被网站拦截，未能采集评论"));
        return;
    }
    report_.reviews = static_cast<int>(reviews_->collected().records.size());
    report_.photos = static_cast<int>(found.photo_addresses.size());
    record_.card.comment = found.comment;
    photos_ = found.photos;
    makeCardAndExport();
}

fs::path BatchRunner::productFolder() const
{
    const batch::ProductRecord& product = batch_->products()[*current_];
    return batch::product_folder_name(product.item_id, report_.title);
}

bool BatchRunner::writeProductFile(const fs::path& name, std::string_view bytes)
{
    const fs::path relative = productFolder() / name;
    std::error_code ec;
    fs::create_directories(batch_->folder() / productFolder(), ec);
    if (!write_native_file(batch_->folder() / relative, bytes)) {
        return false;
    }
    report_.files.push_back(relative);
    return true;
}

void BatchRunner::makeCardAndExport()
{
    const QByteArray post = to_qstring(coupon::post_text(postTemplate_, record_.card)).toUtf8();
    if (!writeProductFile(utf8_path(kPostTextName), std::string_view(post.constData(), post.size()))) {
        lacking_.push_back(utf8_to_gbk("文案.txt 无法写入商品文件夹"));
    }
    cardBmp_.clear();
    const bool gifs = steps_.gifs > 0;
    if (steps_.card || gifs) {
        // The product's own card, as 保存图片 saves it: the composites take it as their
        // last frame. The coupon picture under C:\ is written for the user, as 保存图片
        // writes it.
        const QImage image = card_->renderProduct(layout_, record_.card);
        cardBmp_ = coupon::bmp_from_image(image);
        ensure_folder(work::work_folder());
        if (const WriteResult written = write_file(work::coupon_picture(), cardBmp_); !written) {
            finishProduct(false, utf8_to_gbk("优惠券图片无法保存：") + written.reason());
            return;
        }
        record_.written.push_back(work::coupon_picture());
        card_->setSavedCouponPicture(cardBmp_);
        if (layout_.showQrCode && record_.card.link.size() > batch::kMaxQrLinkBytes) {
            lacking_.push_back(utf8_to_gbk("推广链接超过 " + std::to_string(batch::kMaxQrLinkBytes) +
                                           " 字节，二维码放不下，优惠券图片上没有二维码"));
        }
        if (steps_.card) {
            const QByteArray png = png_from_image(image);
            if (!writeProductFile(utf8_path(kCardBmpName), bytes_view(cardBmp_)) || png.isEmpty() ||
                !writeProductFile(utf8_path(kCardPngName), std::string_view(png.constData(), png.size()))) {
                finishProduct(false, utf8_to_gbk("优惠券图片无法写入商品文件夹"));
                return;
            }
        }
    }
    if (!steps_.reviews) {
        makeComposites();
        return;
    }
    setPhase(
        Phase::Exporting,
        u"正在采集第 %1/%2 个商品：正在导出评论和图片"_s.arg(*current_ + 1).arg(batch_->products().size()));
    std::error_code ec;
    fs::create_directories(batch_->folder() / productFolder(), ec);
    // finished() may come before this returns, when there are no photos to read.
    exporter_->exportTo(batch_->folder() / productFolder(), ui::Reporting::Quiet);
}

void BatchRunner::exportDone()
{
    if (phase_ != Phase::Exporting || !current_) {
        return;
    }
    const reviews::ExportReport& exported = exporter_->report();
    if (!exported.table_written) {
        finishProduct(false, utf8_to_gbk("评论.csv 无法写入商品文件夹"));
        return;
    }
    const fs::path folder = productFolder();
    report_.files.push_back(folder / utf8_path(reviews::kExportCsvName));
    for (const std::string& name : exported.files) {
        report_.files.push_back(folder / utf8_path(reviews::kExportPhotoFolder) / utf8_path(name.c_str()));
    }
    report_.photos = static_cast<int>(exported.photos);
    if (!exported.failed.empty()) {
        lacking_.push_back(utf8_to_gbk("评论图片未能读取：") + joined_gbk(exported.failed));
    }
    if (!exported.unwritten.empty()) {
        lacking_.push_back(utf8_to_gbk("评论图片未能写入：") + joined_gbk(exported.unwritten));
    }
    makeComposites();
}

void BatchRunner::makeComposites()
{
    if (steps_.gifs <= 0) {
        finishProduct(true, joined(lacking_));
        return;
    }
    setPhase(Phase::Composing,
             u"正在采集第 %1/%2 个商品：正在合成图片"_s.arg(*current_ + 1).arg(batch_->products().size()));
    // The product's first photos as they were read, those that came.
    std::vector<compose::Composer::Photo> photos;
    for (int n = 1; n <= std::min(steps_.gifs, 3) && static_cast<std::size_t>(n) <= photos_.size(); ++n) {
        const Bytes& photo = photos_[static_cast<std::size_t>(n - 1)];
        if (!photo.empty()) {
            photos.push_back({n, photo});
        }
    }
    // The user's own last frame while 选中为使用隐藏图 is ticked, as 合成图片 takes it.
    Bytes last = main_.useHiddenPicture->isChecked() ? composer_->lastFrame() : cardBmp_;
    if (last.empty()) {
        finishProduct(true, joined(lacking_));
        return;
    }
    // The GIFs are made on the composer's worker; the window goes on meanwhile.
    composer_->makeCompositesLater(
        std::move(photos), std::move(last),
        [this](const std::vector<compose::Composer::Composite>& made) { compositesDone(made); });
}

void BatchRunner::compositesDone(const std::vector<compose::Composer::Composite>& made)
{
    if (phase_ != Phase::Composing || !current_) {
        return;
    }
    for (const compose::Composer::Composite& composite : made) {
        if (!composite.saved || composite.gif.empty() ||
            !writeProductFile(composite_file_name(composite.photo), bytes_view(composite.gif))) {
            finishProduct(false, utf8_to_gbk("合成图片") + format_integer(composite.photo) +
                                     utf8_to_gbk("无法保存"));
            return;
        }
        ++report_.gifs;
    }
    finishProduct(true, joined(lacking_));
}

void BatchRunner::finishProduct(bool ok, const GbkText& reason)
{
    const std::size_t index = *current_;
    current_.reset();
    report_.ok = ok;
    report_.reason = reason;
    // The product's time is its own work: the waits for the user are left out.
    const bool saved = batch_->finish(index, report_, now() - waited_);
    // 商品库: each attempt that ended is one observation, recorded off this thread.
    library::record_observation(library::batch_observation(
        batch_->products()[index], report_, batch_->folder(), record_.rate, library::now_seconds()));
    emit productChanged(index);
    if (!saved) {
        error_ = batch_->error();
        batch_->write_copy();
        setPhase(Phase::Idle, u"批量采集停止：%1"_s.arg(shown(error_)));
        emit ended(false);
        return;
    }
    scheduleNext(true);
}

// The batch's worker could not write a change: the batch stops where it is, as when
// the folder could not be written before.
void BatchRunner::stateUnwritable(const GbkText& why)
{
    if (!active()) {
        return;
    }
    stop();
    error_ = why;
    setPhase(Phase::Idle, u"批量采集停止：%1"_s.arg(shown(why)));
}

BatchRunner& install_batch_runner(ui::MainWindow& main, coupon::Card& card, collect::Collection& collection,
                                  reviews::ReviewsController& reviews, reviews::ReviewExporter& exporter,
                                  compose::Composer& composer)
{
    return ui::installOnce<BatchRunner>(main, main, card, collection, reviews, exporter, composer);
}

} // namespace qv::batch
