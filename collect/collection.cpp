#include "collect/collection.h"

#include "collect/product.h"
#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "common/http.h"
#include "common/work_files.h"
#include "coupon/card.h"
#include "ui/browser_window.h"
#include "ui/controls.h"
#include "ui/main_window.h"
#include "ui/notice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QLineEdit>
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

// The text of an edit box or parameter box of `root`.
GbkText box_text(QObject* root, const char* name)
{
    return ui::editTextGbk(ui::child<QWidget>(root, name));
}

void set_box_text(QObject* root, const char* name, std::string_view gbk)
{
    ui::setEditTextGbk(ui::child<QWidget>(root, name), gbk);
}

PageMarkers read_markers(QObject* main)
{
    PageMarkers m;
    m.hqdpbt1 = box_text(main, "hqdpbt1");
    m.hqdpbt2 = box_text(main, "hqdpbt2");
    m.hqtbzt1 = box_text(main, "hqtbzt1");
    m.hqtbzt2 = box_text(main, "hqtbzt2");
    m.hqtbjg1 = box_text(main, "hqtbjg1");
    m.hqtbjg2 = box_text(main, "hqtbjg2");
    m.hqztd = box_text(main, "hqztd");
    m.hqztd2 = box_text(main, "hqztd2");
    m.jg1 = box_text(main, "jg1");
    m.jg2 = box_text(main, "jg2");
    return m;
}

// Lives as a child of the main window and carries the handlers' shared state.
class Collection final : public QObject
{
public:
    Collection(ui::MainWindow& main, ui::BrowserWindow& browser)
        : QObject(&main), main_(&main), browser_(&browser)
    {
    }

    void run();
    // The price step: lqxj's width, then gjg and gqj from gxj and zkl.
    void write_prices();

private:
    void collect(std::string_view address);
    void write_title(std::string_view title);
    void write_shop_name(std::string_view name);
    void write_price(std::string_view price);
    void show_picture(const GbkText& file, std::initializer_list<const char*> boxes);

    QPointer<ui::MainWindow> main_;
    QPointer<ui::BrowserWindow> browser_;
    bool running_ = false;
};

void Collection::run()
{
    // clear_folder lets other events run, and a click arriving then must not start a
    // second collection inside this one.
    if (running_ || !main_) {
        return;
    }
    running_ = true;
    auto* start = ui::child<QPushButton>(main_, "yjcj");
    const bool was_enabled = start->isEnabled();
    start->setEnabled(false);

    if (browser_) {
        browser_->hide();
    }
    ui::showStatus(ui::child<ui::StatusBar>(main_, "状态条1"), u"一键采集中，请稍等！"_s, kStatusWidth);

    set_box_text(main_, "换图采集", "0");
    ui::child<QPushButton>(main_, "hypt")->setEnabled(true);
    ui::child<QPushButton>(main_, "cxsc")->setEnabled(true);
    set_box_text(main_, "bjpl", "");
    set_box_text(main_, "bctjy", "1");

    if (ui::child<QCheckBox>(main_, "zdqkhct")->isChecked()) {
        clear_folder(box_text(main_, "bclj"), "");
    }

    if (main_) {
        auto* watermark = ui::child<QWidget>(main_, "syz");
        auto* icon = ui::child<QWidget>(main_, "wxt");
        watermark->move(78, 454);
        icon->move(51, 454);

        const GbkText address = clean_address(box_text(main_, "cjdz"));
        if (address.empty()) {
            ui::show_notice(u"请先输入商品地址！"_s, {}, {}, nullptr, 0);
        } else {
            collect(address);
        }
    }

    if (main_) {
        start->setEnabled(was_enabled);
    }
    running_ = false;
}

void Collection::collect(std::string_view address)
{
    const ShopKind kind = shop_kind(address);
    const GbkText id = item_id(address);
    set_box_text(main_, "cjdz", item_page_address(kind, id));
    if (browser_) {
        set_box_text(browser_, "hqddtbid", id);
    }

    // The fields are cut from the page just fetched: when the page file cannot be
    // written, an older file would pass the previous product off as this one. The
    // file is still written, for anyone who looks at it.
    const GbkText page = fetch_page(box_text(main_, "cjdz"));
    ensure_folder("C:\\"); // the drive's root, which always exists on Windows
    write_file(work::product_page_file(), page);
    const ProductFields fields = cut_product_fields(kind, page, read_markers(main_));

    write_title(fields.title);
    if (kind == ShopKind::Taobao) {
        write_shop_name(fields.shop_name);
        ensure_folder(work::work_folder());
        ensure_folder(work::photo_folder());
        download_picture(fields.picture, work::main_picture());
        // A Taobao page names no shop logo: the card shows the product there too.
        show_picture(work::main_picture(), {"lqspt", "店标"});
    } else {
        ensure_folder(work::work_folder());
        ensure_folder(work::photo_folder());
        QThread::msleep(100);
        download_picture(fields.logo, work::logo_picture());
        show_picture(work::logo_picture(), {"店标"});
        write_shop_name(fields.shop_name);
        download_picture(fields.picture, work::main_picture());
        show_picture(work::main_picture(), {"lqspt"});
    }
    write_price(fields.price);
    write_prices();

    if (browser_) {
        browser_->browser().navigate(
            to_qstring(review_list_address(site_hosts(), box_text(browser_, "hqddtbid"))));
    }
}

void Collection::write_title(std::string_view title)
{
    set_box_text(main_, "gspbt", title);
    ui::child<ui::TransparentLabel>(main_, "lqspbt")->setCaptionGbk(title);
}

void Collection::write_shop_name(std::string_view name)
{
    set_box_text(main_, "gbt", name);
    ui::child<ui::TransparentLabel>(main_, "店名")->setCaptionGbk(name);
}

void Collection::write_price(std::string_view price)
{
    ui::child<ui::TransparentLabel>(main_, "lqxj")->setCaptionGbk(utf8_to_gbk("现价：") + GbkText(price));
    set_box_text(main_, "gxj", price);
}

void Collection::show_picture(const GbkText& file, std::initializer_list<const char*> boxes)
{
    for (const char* box : boxes) {
        ui::child<ui::PictureBox>(main_, box)->setPicture(read_file(file));
    }
}

void Collection::write_prices()
{
    // Wider than the gxj binding makes it, so the price never touches the label's edge.
    auto* label = ui::child<ui::TransparentLabel>(main_, "lqxj");
    const int width = coupon::width_for(label, label->captionGbk().size());
    label->resize(std::min(width, INT_MAX - kPriceLabelMargin) + kPriceLabelMargin, label->height());

    const Prices prices = compute_prices(box_text(main_, "gxj"), box_text(main_, "zkl"));
    set_box_text(main_, "gjg", prices.coupon);
    set_box_text(main_, "gqj", prices.after);
}

} // namespace

void install_collection(ui::MainWindow& main, ui::BrowserWindow& browser)
{
    auto* collection = new Collection(main, browser); // owned by main

    QObject::connect(ui::child<QPushButton>(&main, "yjcj"), &QPushButton::clicked, collection,
                     [collection] { collection->run(); });

    // "生成价格" runs the collection's price step on whatever the user typed.
    QObject::connect(ui::child<QPushButton>(&main, "scjg"), &QPushButton::clicked, collection,
                     [collection] { collection->write_prices(); });

    QObject::connect(ui::child<QPushButton>(&main, "yjcj3"), &QPushButton::clicked, collection,
                     [main = &main] { set_box_text(main, "cjdz", ""); });

    QObject::connect(ui::child<QPushButton>(&main, "qk"), &QPushButton::clicked, collection,
                     [main = &main] { set_box_text(main, "bjpl", ""); });

    // The hint that the review collection leaves in bjpl goes at the first click, so the
    // user can write there; anything the user has added to it stays.
    auto* reviews = ui::child<QWidget>(&main, "bjpl");
    ui::onLeftPressed(reviews, collection, [reviews] {
        static const GbkText hint = utf8_to_gbk("因淘宝限制，采集失败，请点击左边图片框，手动上传！");
        if (ui::editTextGbk(reviews) == hint) {
            ui::setEditText(reviews, QString());
        }
    });
}

} // namespace qv::collect
