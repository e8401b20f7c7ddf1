#include "collect/collection.h"

#include "collect/product.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/work_files.h"
#include "coupon/card.h"
#include "reviews/browser_logic.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/install_once.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <climits>

namespace qv::collect {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kStatusWidth = 500;
constexpr int kPriceLabelMargin = 30;

} // namespace

Collection::Collection(ui::MainWindow& main, ui::BrowserWindow& browser, const coupon::Card& card,
                       reviews::ReviewsController& reviews)
    : QObject(&main), main_(main.controls()), browser_(&browser), reviews_(&reviews)
{
    Q_UNUSED(card);
    const ui::MainControls& c = main_;
    connect(c.collectButton, &QPushButton::clicked, this, &Collection::run);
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

void Collection::run()
{
    // clear_folder lets other events run, and a click arriving then must not start a
    // second collection inside this one.
    if (running_) {
        return;
    }
    running_ = true;
    const ui::MainControls& c = main_;
    QPushButton* start = c.collectButton;
    const bool was_enabled = start->isEnabled();
    start->setEnabled(false);

    if (browser_) {
        browser_->hide();
    }
    ui::showStatus(c.statusBar, u"一键采集中，请稍等！"_s, kStatusWidth);

    ui::setEditText(c.photoSwapFlag, u"0"_s);
    c.nextPhotosButton->setEnabled(true);
    c.nextReviewsButton->setEnabled(true);
    ui::setEditText(c.reviewEditor, QString());
    ui::setEditText(c.saveHintFlag, u"1"_s);

    if (c.autoClear->isChecked()) {
        clear_folder(ui::editTextGbk(c.saveFolder), "");
    }

    c.cardWatermark->move(78, 454);
    c.cardMessengerIcon->move(51, 454);

    const GbkText address = clean_address(ui::editTextGbk(c.productAddress));
    if (address.empty()) {
        ui::show_notice(u"请先输入商品地址！"_s, {}, {}, nullptr, 0);
    } else {
        collect(address);
    }

    start->setEnabled(was_enabled);
    running_ = false;
}

void Collection::collect(std::string_view address)
{
    const ShopKind kind = shop_kind(address);
    const GbkText id = item_id(address);
    const GbkText page_address = item_page_address(kind, id);
    ui::setEditTextGbk(main_.productAddress, page_address);

    // The fields are cut from the page just fetched: when the page file cannot be
    // written, an older file would pass the previous product off as this one. The
    // file is still written, for anyone who looks at it.
    const GbkText page = fetch_page(page_address);
    ensure_folder("C:\\"); // the drive's root, which always exists on Windows
    write_file(work::product_page_file(), page);
    const ProductFields fields = cut_product_fields(kind, page, product_page_markers());

    writeTitle(fields.title);
    if (kind == ShopKind::Taobao) {
        writeShopName(fields.shop_name);
        ensure_folder(work::work_folder());
        ensure_folder(work::photo_folder());
        download_picture(fields.picture, work::main_picture());
        // A Taobao page names no shop logo: the card shows the product there too.
        showPicture(work::main_picture(), {main_.cardProductPicture, main_.cardShopLogo});
    } else {
        ensure_folder(work::work_folder());
        ensure_folder(work::photo_folder());
        QThread::msleep(100);
        download_picture(fields.logo, work::logo_picture());
        showPicture(work::logo_picture(), {main_.cardShopLogo});
        writeShopName(fields.shop_name);
        download_picture(fields.picture, work::main_picture());
        showPicture(work::main_picture(), {main_.cardProductPicture});
    }
    writePrice(fields.price);
    writePrices();

    if (reviews_) {
        reviews_->collectReviews(id);
    }
}

void Collection::writeTitle(std::string_view title)
{
    ui::setEditTextGbk(main_.productTitle, title);
    main_.cardTitle->setCaptionGbk(title);
}

void Collection::writeShopName(std::string_view name)
{
    ui::setEditTextGbk(main_.shopTitle, name);
    main_.cardShopName->setCaptionGbk(name);
}

void Collection::writePrice(std::string_view price)
{
    main_.cardCurrentPrice->setCaptionGbk(utf8_to_gbk("现价：") + GbkText(price));
    ui::setEditTextGbk(main_.currentPrice, price);
}

void Collection::showPicture(const GbkText& file, std::initializer_list<ui::PictureBox*> boxes)
{
    for (ui::PictureBox* box : boxes) {
        box->setPicture(read_file(file));
    }
}

void Collection::writePrices()
{
    // Wider than the gxj binding makes it, so the price never touches the label's edge.
    ui::TransparentLabel* label = main_.cardCurrentPrice;
    const int width = coupon::width_for(label, label->captionGbk().size());
    label->resize(std::min(width, INT_MAX - kPriceLabelMargin) + kPriceLabelMargin, label->height());

    const Prices prices =
        compute_prices(ui::editTextGbk(main_.currentPrice), ui::editTextGbk(main_.discountRate));
    ui::setEditTextGbk(main_.couponValue, prices.coupon);
    ui::setEditTextGbk(main_.priceAfterCoupon, prices.after);
}

Collection& install_collection(ui::MainWindow& main, ui::BrowserWindow& browser, const coupon::Card& card,
                               reviews::ReviewsController& reviews)
{
    return ui::installOnce<Collection>(main, main, browser, card, reviews);
}

} // namespace qv::collect
