#include "collect/collection.h"

#include "collect/product.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/transfer_runner.h"
#include "common/work_files.h"
#include "coupon/card.h"
#include "library/recording.h"
#include "library/worker.h"
#include "reviews/browser_logic.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/layout.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace qv::collect {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kStatusWidth = 500;
// The shop logo is read a moment after the folders are made.
constexpr int kLogoDelayMs = 100;

// True when the page holds none of the texts the fields are cut by.
bool no_product_fields(const ProductFields& f)
{
    return f.title.empty() && f.shop_name.empty() && f.logo.empty() && f.picture.empty() && f.price.empty();
}

} // namespace

Collection::Collection(ui::MainWindow& main, ui::BrowserWindow& browser, coupon::Card& card,
                       reviews::ReviewsController& reviews)
    : QObject(&main), main_(main.controls()), card_(card), browser_(&browser), reviews_(&reviews),
      transfers_(std::make_unique<TransferRunner>([this](std::function<void()> delivery) {
          QMetaObject::invokeMethod(this, std::move(delivery), Qt::QueuedConnection);
      }))
{
    ui::fillParameterBoxes(&main, product_page_marker_boxes());
    const ui::MainControls& c = main_;
    // Closing the program in the middle of a collection ends it there.
    connect(&main, &ui::MainWindow::closing, this, &Collection::cancel);
    connect(c.collectButton, &QPushButton::clicked, this, [this] { run(); });
    // "生成价格" runs the collection's price step on whatever the user typed.
    connect(c.makePricesButton, &QPushButton::clicked, this, &Collection::writePrices);
    connect(c.clearAddressButton, &QPushButton::clicked, this,
            [c] { ui::setEditText(c.productAddress, QString()); });
    connect(c.clearEditorButton, &QPushButton::clicked, this,
            [c] { ui::setEditText(c.reviewEditor, QString()); });

    // The hint that the review collection leaves in bjpl goes at the first click, so the
    // user can write there; anything the user has added to it stays.
    QPlainTextEdit* reviewsBox = c.reviewEditor;
    ui::onLeftPressed(reviewsBox, this, [reviewsBox] {
        static const GbkText hint = utf8_to_gbk("因淘宝限制，采集失败，请点击左边图片框，手动上传！");
        if (ui::editTextGbk(reviewsBox) == hint) {
            ui::setEditText(reviewsBox, QString());
        }
    });
}

Collection::~Collection() = default;

void Collection::run(ui::Reporting reporting)
{
    const ui::MainControls& c = main_;
    ProductRequest request;
    // The address the click was for, whatever the box holds once the folder is empty.
    request.address = clean_address(ui::editTextGbk(c.productAddress));
    request.rate = ui::editTextGbk(c.discountRate);
    request.link = from_qstring(ui::editText(c.promotionLink).trimmed());
    request.design = card_.content();
    start(request, Display::Window, reporting);
}

void Collection::runProduct(const ProductRequest& request)
{
    start(request, Display::RecordOnly, ui::Reporting::Quiet);
}

void Collection::start(const ProductRequest& request, Display display, ui::Reporting reporting)
{
    // The folder is emptied and the page and pictures are read on the worker: a click
    // arriving meanwhile must not start a second collection inside this one.
    if (running_) {
        return;
    }
    running_ = true;
    reporting_ = reporting;
    display_ = display;
    request_ = request;
    ++runs_;
    run_ = {};
    const ui::MainControls& c = main_;
    QPushButton* startButton = c.collectButton;
    startWasEnabled_ = startButton->isEnabled();
    startButton->setEnabled(false);

    const QStringList statusTexts = c.statusBar->paneTexts();
    const QList<int> statusWidths = c.statusBar->paneWidths();

    if (browser_) {
        browser_->hide();
    }
    ui::showStatus(c.statusBar, u"一键采集中，请稍等！"_s, kStatusWidth);

    // The review stage's state, which the review flow that follows works with.
    ui::setEditText(c.photoSwapFlag, u"0"_s);
    c.nextPhotosButton->setEnabled(true);
    c.nextReviewsButton->setEnabled(true);
    ui::setEditText(c.reviewEditor, QString());
    ui::setEditText(c.saveHintFlag, u"1"_s);

    const GbkText& address = request_.address;
    if (c.autoClear->isChecked()) {
        // A folder of thousands of pictures takes a while to empty: the window goes on
        // meanwhile, and the collection once it is done.
        transfers_->submit(
            [folder = ui::editTextGbk(c.saveFolder)](const StopToken& stop) {
                clear_folder(folder, "", [&stop] { return stop.requested(); });
                return true;
            },
            [this, address, statusTexts, statusWidths](bool) {
                afterClearing(address, statusTexts, statusWidths);
            });
        return;
    }
    afterClearing(address, statusTexts, statusWidths);
}

void Collection::afterClearing(const GbkText& address, const QStringList& statusTexts,
                               const QList<int>& statusWidths)
{
    const ui::MainControls& c = main_;
    if (shown()) {
        // A batch's product card puts them back in its own copy of the card.
        c.cardWatermark->move(78, 454);
        c.cardMessengerIcon->move(51, 454);
    }

    if (address.empty()) {
        // Nothing runs: the status goes back to what it said before the click.
        while (c.statusBar->paneCount() > 0) {
            c.statusBar->deletePane(0);
        }
        for (qsizetype i = 0; i < statusTexts.size(); ++i) {
            c.statusBar->addPane(statusTexts[i], statusWidths.value(i));
        }
        const GbkText message = utf8_to_gbk("请先输入商品地址！");
        const ui::Reporting reporting = reporting_;
        emit failed(message);
        end(false);
        if (reporting == ui::Reporting::Notices) {
            ui::show_notice(std::string_view(message), {}, {}, nullptr, 0);
        }
        return;
    }
    collect(address);
}

void Collection::cancel()
{
    if (!running_) {
        return;
    }
    transfers_->cancel_all();
    end(false);
}

void Collection::end(bool handedOver)
{
    unreadPictures_.clear();
    unwritten_.clear();
    main_.collectButton->setEnabled(startWasEnabled_);
    running_ = false;
    emit finished(handedOver);
}

void Collection::recordInLibrary(bool ok, const GbkText& reason)
{
    // The batch records its products itself; a run without an item (no address) is no
    // collection.
    if (reporting_ == ui::Reporting::Notices && !run_.item_id.empty()) {
        library::record_observation(library::collection_observation(
            run_, run_.page_address, ok, reason, run_.rate, request_.link, library::now_seconds()));
    }
}

void Collection::showStage(const char* stage)
{
    ui::showStatusGbk(main_.statusBar, utf8_to_gbk(stage), kStatusWidth);
}

void Collection::fail(const GbkText& message)
{
    // Named once: the notice says what failed and what to check, the status that the
    // collection ended. The product's fields keep what they showed before the click.
    ui::showStatus(main_.statusBar, u"一键采集失败"_s, kStatusWidth);
    const ui::Reporting reporting = reporting_;
    recordInLibrary(false, message);
    emit failed(message);
    end(false);
    if (reporting == ui::Reporting::Notices) {
        ui::show_notice(std::string_view(message), {}, {}, nullptr, 0);
    }
}

void Collection::collect(std::string_view address)
{
    run_.kind = shop_kind(address);
    run_.item_id = item_id(address);
    if (!is_item_id(run_.item_id)) {
        fail(utf8_to_gbk("商品地址中找不到商品编号（id=后的 1 到 20 位数字），请检查地址"));
        return;
    }
    run_.page_address = item_page_address(run_.kind, run_.item_id);
    if (shown()) {
        ui::setEditTextGbk(main_.productAddress, run_.page_address);
    }

    showStage("一键采集中，正在读取商品页面，请稍等！");
    fetch_page_later(*transfers_, run_.page_address,
                     [this](const PageOutcome& outcome) { pageArrived(outcome); });
}

void Collection::pageArrived(const PageOutcome& outcome)
{
    if (!outcome.ok()) {
        fail(describe_failure(outcome, utf8_to_gbk("商品页面")));
        return;
    }
    // The fields are cut from the page just fetched: when the page file cannot be
    // written, an older file would pass the previous product off as this one. The
    // file is still written, for anyone who looks at it.
    ensure_folder("C:\\"); // the drive's root, which always exists on Windows
    if (const WriteResult written = write_file(work::product_page_file(), outcome.text); !written) {
        noteUnwritten(work::product_page_file(), written);
    } else {
        run_.written.push_back(work::product_page_file());
    }
    run_.fields = cut_product_fields(run_.kind, outcome.text, product_page_markers());
    if (no_product_fields(run_.fields)) {
        fail(utf8_to_gbk("商品页面已经打开，但其中找不到商品的标题、店名、图片和价格，"
                         "网站的页面可能已经改版，请检查地址或稍后重试"));
        return;
    }

    writeTitle(run_.fields.title);
    if (run_.kind == ShopKind::Taobao) {
        writeShopName(run_.fields.shop_name);
        ensure_folder(work::work_folder());
        ensure_folder(work::photo_folder());
        readPicture(run_.fields.picture, work::main_picture(), "商品主图", [this](const Bytes& picture) {
            // A Taobao page names no shop logo: the card shows the product there too.
            run_.main_picture = picture;
            run_.logo = picture;
            if (shown()) {
                card_.showPictures(picture, picture);
            }
            handOver();
        });
    } else {
        ensure_folder(work::work_folder());
        ensure_folder(work::photo_folder());
        showStage("一键采集中，正在读取商品图片，请稍等！");
        QTimer::singleShot(kLogoDelayMs, this, [this, run = runs_] {
            if (!running_ || run != runs_) {
                return; // that run has ended
            }
            readPicture(run_.fields.logo, work::logo_picture(), "店铺标志", [this](const Bytes& logo) {
                run_.logo = logo;
                if (shown()) {
                    card_.showPictures(logo, card_.content().main_picture);
                }
                writeShopName(run_.fields.shop_name);
                readPicture(run_.fields.picture, work::main_picture(), "商品主图",
                            [this](const Bytes& picture) {
                                run_.main_picture = picture;
                                if (shown()) {
                                    card_.showPictures(run_.logo, picture);
                                }
                                handOver();
                            });
            });
        });
    }
}

void Collection::readPicture(const GbkText& cut, const GbkText& file, const char* what,
                             std::function<void(const Bytes&)> then)
{
    showStage("一键采集中，正在读取商品图片，请稍等！");
    read_picture_later(
        *transfers_, picture_address(cut),
        [this, file, name = utf8_to_gbk(what), then = std::move(then)](const PictureOutcome& outcome) {
            if (!outcome.ok()) {
                // The collection goes on without it; the status names it.
                unreadPictures_.push_back(name);
                run_.picture_problems.push_back(name + utf8_to_gbk("未能读取"));
                ui::showStatusGbk(main_.statusBar, describe_failure(outcome, name), kStatusWidth);
            }
            // Written whole, also when empty: a picture that cannot be read leaves no
            // picture of an earlier product behind. The card takes the bytes read, so a
            // file that could not be written never shows the previous product's picture.
            if (const WriteResult written = write_file(file, outcome.bytes); !written) {
                run_.picture_problems.push_back(noteUnwritten(name, written));
            } else {
                run_.written.push_back(file);
            }
            then(outcome.bytes);
        });
}

GbkText Collection::noteUnwritten(const GbkText& name, const WriteResult& result)
{
    GbkText entry = name + utf8_to_gbk("（") + result.reason() + utf8_to_gbk("）");
    ui::showStatusGbk(main_.statusBar, utf8_to_gbk("未能写入") + entry, kStatusWidth);
    unwritten_.push_back(entry);
    return utf8_to_gbk("未能写入") + entry;
}

void Collection::handOver()
{
    writePrice(run_.fields.price);
    // The prices come from the page's price and the discount rate: 一键采集 takes zkl as
    // it is now, the batch the rate its product started with.
    run_.rate = shown() ? ui::editTextGbk(main_.discountRate) : request_.rate;
    run_.prices = compute_prices(run_.fields.price, run_.rate);
    if (shown()) {
        showPrices(run_.prices);
        run_.card = card_.content();
        run_.card.link = request_.link.empty() ? run_.page_address : request_.link;
    } else {
        run_.card = card_content(request_, run_);
    }
    if (reviews_) {
        // Named again in the status where the collection ends.
        reviews_->collectReviews(run_.item_id, std::move(unreadPictures_), std::move(unwritten_));
    }
    recordInLibrary(true, {});
    end(true);
}

void Collection::writeTitle(std::string_view title)
{
    if (shown()) {
        ui::setEditTextGbk(main_.productTitle, title);
        main_.cardTitle->setCaptionGbk(title);
    }
}

void Collection::writeShopName(std::string_view name)
{
    if (shown()) {
        ui::setEditTextGbk(main_.shopTitle, name);
        main_.cardShopName->setCaptionGbk(name);
    }
}

void Collection::writePrice(std::string_view price)
{
    if (shown()) {
        main_.cardCurrentPrice->setCaptionGbk(utf8_to_gbk("现价：") + GbkText(price));
        ui::setEditTextGbk(main_.currentPrice, price);
    }
}

void Collection::writePrices()
{
    // 生成价格 takes the price as the user may have typed it over the page's.
    showPrices(compute_prices(ui::editTextGbk(main_.currentPrice), ui::editTextGbk(main_.discountRate)));
}

void Collection::showPrices(const Prices& prices)
{
    // Wider than the gxj binding makes it, so the price never touches the label's edge.
    card_.widenPrice();

    ui::setEditTextGbk(main_.couponValue, prices.coupon);
    ui::setEditTextGbk(main_.priceAfterCoupon, prices.after);
}

Collection& install_collection(ui::MainWindow& main, ui::BrowserWindow& browser, coupon::Card& card,
                               reviews::ReviewsController& reviews)
{
    return ui::installOnce<Collection>(main, main, browser, card, reviews);
}

} // namespace qv::collect
