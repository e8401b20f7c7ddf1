#pragma once
// The Qt-free half of the one-click collection: reading a product address, building
// the site's addresses, cutting the product's fields out of its page, and the coupon
// prices. The window half (collection.h) reads the controls and writes them back.

#include "common/sites.h"
#include "common/text.h"

#include <string_view>
#include <vector>

namespace qv::collect {

enum class ShopKind { Taobao, Tmall };

// Tmall when the address contains "tmall" in exactly these lower-case letters.
ShopKind shop_kind(std::string_view address);

// The address as typed or pasted, without the blanks, tabs and line breaks that come
// along with a paste (at both ends, and line breaks anywhere).
GbkText clean_address(std::string_view typed);

// The product's item id: the value of the query parameter named exactly "id" (up to
// the next "&", "#" or the end). "skuId=" or "item_id=" are other parameters, and an
// id of any length is taken whole. An address without a non-empty "id" parameter
// (none at all, or "id=" followed directly by "&", "#" or the end) falls back to its
// last 12 bytes, all of it when it is shorter.
GbkText item_id(std::string_view address);

// Whether the text is an item id the site can have: 1 to 20 digits. Anything else (a
// formula, letters, an address without one) is never asked for nor written anywhere.
bool is_item_id(std::string_view text);

// "https://<item host of the kind>/item.htm?id=<id>".
GbkText item_page_address(ShopKind kind, std::string_view id, const SiteHosts& hosts = site_hosts());

// The texts that mark where the product's fields sit in its page. The defaults are the
// program's own table; the main window's hidden parameter boxes show the same texts.
// The title, logo and Tmall shop-name markers are fixed in the cutting code.
struct ProductPageMarkers
{
    GbkText taobao_shop_name_start;
    GbkText taobao_shop_name_end;
    GbkText taobao_picture_start;
    GbkText taobao_picture_end;
    GbkText taobao_price_start;
    GbkText taobao_price_end;
    GbkText tmall_picture_start;
    GbkText tmall_picture_end;
    GbkText tmall_price_start;
    GbkText tmall_price_end;
};

// The marker table (GBK texts).
const ProductPageMarkers& product_page_markers();
// The main window's hidden boxes that show this table, by name.
std::vector<NamedText> product_page_marker_boxes();

// What a product page yields. Picture fields are the texts as cut from the page; turn
// them into addresses with picture_address(). Missing markers give empty fields.
struct ProductFields
{
    GbkText title;
    GbkText shop_name;
    GbkText logo;    // Tmall only; a Taobao page shows its main picture as the logo
    GbkText picture; // the main picture
    GbkText price;   // as the page writes it, a range such as "79.00-99.00" included
};

ProductFields cut_taobao_fields(std::string_view page,
                                const ProductPageMarkers& markers = product_page_markers());
ProductFields cut_tmall_fields(std::string_view page,
                               const ProductPageMarkers& markers = product_page_markers());
ProductFields cut_product_fields(ShopKind kind, std::string_view page,
                                 const ProductPageMarkers& markers = product_page_markers());

// The address to read a picture from, given the text cut from the page: an address
// that carries its own scheme ("https://...", "http://...") is used as it is; anything
// else, normally a protocol-relative "//host/path", gets "http:" in front (so an empty
// text gives "http:", which no read can use).
GbkText picture_address(std::string_view cut);

// The coupon value and the price after the coupon, as the card shows them, for a
// price text and a discount rate text (both read with read_number, so "79.00-99.00"
// counts as 79 and an empty text as 0). The coupon is price x rate rounded down to a
// whole number, except that a product within 1e-12 below a whole number (90 x 0.7 =
// 62.99999999999999) counts as that number; it is written as plain digits. The price
// after the coupon is the price minus the coupon, in "%.13g".
struct Prices
{
    GbkText coupon;
    GbkText after;
};
Prices compute_prices(std::string_view price_text, std::string_view rate_text);

// What the coupon card and the post text show for one product: the designer's texts
// (the collection fills the product's, the user may type over any of them), the two
// pictures and the texts of the post that come from elsewhere. One struct, so that the
// text type of a product is chosen in one place.
struct CardContent
{
    GbkText title;        // gspbt
    GbkText shop;         // gbt
    GbkText price;        // gxj
    GbkText coupon;       // gjg
    GbkText after_coupon; // gqj
    GbkText validity;     // gqx
    GbkText claim;        // glq
    GbkText watermark;    // gwz
    GbkText comment;      // bjpl: {评语}
    GbkText link;         // {推广链接} and the QR code: the promotion link, else the page address
    Bytes logo;
    Bytes main_picture;
    // The collection widens the price label by a margin once the prices are shown; a
    // later edit of the price gives it its plain width again.
    bool wide_price = false;
};

// What a product run starts from: the address as given and the settings it is run
// with, taken once so that nothing the user changes later reaches this product.
struct ProductRequest
{
    GbkText address;
    GbkText rate; // 折扣率
    GbkText link; // the promotion link; empty: the product page address
    // The card's own texts (validity, claim button, watermark) to start from.
    CardContent design;
};

// One product as the program made it: the fields as the page wrote them, the prices
// computed from its price, each picture's bytes (empty when a read failed), what the
// card and the post text show, and the files written for it. The boxes show this
// record and the user's edits change it; nothing is taken back from a box or a file.
struct ProductRun
{
    ShopKind kind = ShopKind::Taobao;
    GbkText item_id;
    GbkText page_address;
    GbkText rate; // the 折扣率 the prices were computed with
    ProductFields fields;
    Prices prices;
    Bytes main_picture;
    Bytes logo; // a Taobao page names none: its main picture stands in
    // What could not be done with the pictures, one entry each ("商品主图未能读取",
    // "未能写入商品主图（磁盘空间不足）").
    std::vector<GbkText> picture_problems;
    CardContent card;
    std::vector<GbkText> written; // the working files written for the user
};

// The card content a finished collection gives: the request's design texts with the
// product's fields, prices, pictures and link.
CardContent card_content(const ProductRequest& request, const ProductRun& run);

// The coupon value alone, as a whole number (see compute_prices). Not a finite
// number gives 0.
double coupon_value(double price, double rate);

} // namespace qv::collect
