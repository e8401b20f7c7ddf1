#pragma once
// The one-click collection on the main window: yjcj ("一键采集") reads the product
// address in cjdz, fetches the product page, fills the coupon designer and the card
// with the product's title, shop, pictures and prices, and sends the browser window to
// the product's review list, where the review collection carries on by itself. Also
// the small handlers of the same area: yjcj3 empties cjdz, qk empties bjpl, and a
// left click on bjpl empties it when it holds the collection-failed hint.

#include "common/text.h"

#include <QObject>
#include <QPointer>

#include <initializer_list>
#include <string_view>

namespace qv::ui {
class BrowserWindow;
class MainWindow;
class PictureBox;
struct MainControls;
} // namespace qv::ui

namespace qv::coupon {
class Card;
}

namespace qv::reviews {
class ReviewsController;
}

namespace qv::collect {

// The collection's handlers, owned by the main window. It writes the designer's boxes
// and relies on the card (whose bindings turn those writes into the card's captions)
// being installed first; it hands the item id to the review flow, which carries on in
// the browser window.
class Collection final : public QObject
{
    Q_OBJECT
public:
    Collection(ui::MainWindow& main, ui::BrowserWindow& browser, const coupon::Card& card,
               reviews::ReviewsController& reviews);

    // yjcj: the whole collection of the address in cjdz.
    void run();
    // The price step: lqxj's width, then gjg and gqj from gxj and zkl.
    void writePrices();

private:
    void collect(std::string_view address);
    void writeTitle(std::string_view title);
    void writeShopName(std::string_view name);
    void writePrice(std::string_view price);
    void showPicture(const GbkText& file, std::initializer_list<ui::PictureBox*> boxes);

    const ui::MainControls& main_;
    QPointer<ui::BrowserWindow> browser_;
    QPointer<reviews::ReviewsController> reviews_;
    bool running_ = false;
};

// Attaches the handlers to the windows' controls, once; a second call answers the
// collection already installed.
Collection& install_collection(ui::MainWindow& main, ui::BrowserWindow& browser, const coupon::Card& card,
                               reviews::ReviewsController& reviews);

} // namespace qv::collect
