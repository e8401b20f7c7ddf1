#pragma once
// The one-click collection on the main window: yjcj ("一键采集") reads the product
// address in cjdz, fetches the product page, fills the coupon designer and the card
// with the product's title, shop, pictures and prices, and sends the browser window to
// the product's review list, where the review collection carries on by itself. Also
// the small handlers of the same area: yjcj3 empties cjdz, qk empties bjpl, and a
// left click on bjpl empties it when it holds the collection-failed hint.

namespace qv::ui {
class BrowserWindow;
class MainWindow;
} // namespace qv::ui

namespace qv::collect {

// Attaches the handlers to the windows' controls. Call once; both windows must outlive
// the handlers' use (they are tied to `main`). The card's bindings
// (coupon::install_card) are expected to be installed as well: the collection writes
// the designer's boxes and relies on them to update the card.
void install_collection(ui::MainWindow& main, ui::BrowserWindow& browser);

} // namespace qv::collect
