/*
 * Turns a product address into an item id and a page address, cuts the product's title, shop,
 * pictures and price out of the fetched page between marker texts, and works out the coupon
 * prices. On the address side, clean_address feeds shop_kind and item_id, whose results feed
 * item_page_address. On the page side, the same ShopKind picks one of two cutters, and both read
 * one shared marker table, which product_page_marker_boxes also hands to the window by box name.
 * card_content then lays a finished run's fields, prices, pictures and link over the request's
 * design texts.
 */
#include "collect/product.h"

#include "common/files.h"
#include "common/gbk.h"
#include "common/http.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qv::collect {

namespace {

// The fallback id is this many bytes taken from the end of the address; an address this long or
// shorter is taken whole.
constexpr std::size_t kFallbackIdLength = 12;

// "-淘宝网" and the mobile Tmall title's suffix, in GBK bytes.
constexpr long kTaobaoTitleSuffix = 7;
constexpr long kTmallTitleSuffix = 15;

// Lower-cases only the text's first prefix.size() bytes, so the prefix must already be lower case;
// a text shorter than the prefix gives false.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

} // namespace

// A case-sensitive byte search anywhere in the address, path and query included; an address
// without that substring counts as ShopKind::Taobao.
ShopKind shop_kind(std::string_view address)
{
    return address.find("tmall") != std::string_view::npos ? ShopKind::Tmall : ShopKind::Taobao;
}

GbkText clean_address(std::string_view typed)
{
    GbkText address;
    for (const char c : typed) {
        if (c != '\r' && c != '\n' && c != '\t') {
            address += c;
        }
    }
    return trim_spaces(address);
}

GbkText item_id(std::string_view address)
{
    // "?", "&", "#" and "=" are all below 0x40, so none of them can be the second
    // byte of a GBK character: plain byte searches are safe here.
    if (const auto question = address.find('?'); question != std::string_view::npos) {
        std::string_view query = address.substr(question + 1);
        // Only the text before any fragment is searched, so an "id=" inside the fragment is never
        // found.
        query = query.substr(0, query.find('#'));
        while (!query.empty()) {
            const auto amp = query.find('&');
            const std::string_view param = query.substr(0, amp);
            // Each parameter is compared from its own start, so "skuId=5" fails the prefix test
            // and a bare "id=" fails the size test; e.g. "?skuId=5&id=123#x" skips the first and
            // returns "123".
            if (param.size() > 3 && param.substr(0, 3) == "id=") {
                return GbkText(param.substr(3));
            }
            // No further '&': this was the last parameter, and it was not the id.
            if (amp == std::string_view::npos) {
                break;
            }
            query.remove_prefix(amp + 1);
        }
    }
    // No non-empty id parameter was found, or there was no query at all: fall back to the
    // address's tail.
    if (address.size() <= kFallbackIdLength) {
        return GbkText(address);
    }
    return GbkText(address.substr(address.size() - kFallbackIdLength));
}

// A sign, a space or a decimal point fails the digit test, as does a run of 21 or more digits.
bool is_item_id(std::string_view text)
{
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host is picked from hosts by kind, and id is appended as it is, without escaping.
GbkText item_page_address(ShopKind kind, std::string_view id, const SiteHosts& hosts)
{
    const GbkText& host = kind == ShopKind::Tmall ? hosts.tmall_item : hosts.taobao_item;
    return "https://" + host + "/item.htm?id=" + GbkText(id);
}

const ProductPageMarkers& product_page_markers()
{
    // Built on the first call and kept for the rest of the process, so the utf8_to_gbk conversion
    // for the picture end marker, the only marker holding Chinese text, runs once.
    static const ProductPageMarkers markers{
        .taobao_shop_name_start = "\" title=\"",
        .taobao_shop_name_end = "\" target=\"_blank\">",
        .taobao_picture_start = "<img id=\"J_ImgBooth\" src=\"",
        .taobao_picture_end = "\" data-hasZoom=\"700\" data-size=\"400x400\"/>",
        .taobao_price_start = "<em class=\"tb-rmb-num\">",
        .taobao_price_end = "</em></strong>",
        .tmall_picture_start = "data-src=\"",
        .tmall_picture_end = utf8_to_gbk("\" aria-label=\"商品主图\">"),
        .tmall_price_start = "transmitPrice\":{\"priceText\":\"",
        .tmall_price_end = "\"}},\"rate\"",
    };
    return markers;
}

std::vector<NamedText> product_page_marker_boxes()
{
    const ProductPageMarkers& page = product_page_markers();
    // Each pair is a box name and the marker that box shows; the list order carries no meaning,
    // since some entries put the end marker before the start marker.
    return {
        {u"hqdpbt2", page.taobao_shop_name_end}, {u"hqdpbt1", page.taobao_shop_name_start},
        {u"hqtbjg2", page.taobao_price_end},     {u"hqtbjg1", page.taobao_price_start},
        {u"hqtbzt2", page.taobao_picture_end},   {u"hqtbzt1", page.taobao_picture_start},
        {u"jg1", page.tmall_price_start},        {u"jg2", page.tmall_price_end},
        {u"hqztd", page.tmall_picture_start},    {u"hqztd2", page.tmall_picture_end},
    };
}

ProductFields cut_taobao_fields(std::string_view page, const ProductPageMarkers& markers)
{
    ProductFields fields;
    fields.title = drop_last(cut_between(page, "<title>", "</title>"), kTaobaoTitleSuffix);
    // The shop name is looked for only inside the block from "tb-shop-name" to the next
    // "</strong>", so the general title=" marker cannot match an earlier link on the page.
    const GbkText shop_block = cut_between(page, "tb-shop-name", "</strong>");
    fields.shop_name = cut_between(shop_block, markers.taobao_shop_name_start, markers.taobao_shop_name_end);
    fields.picture = cut_between(page, markers.taobao_picture_start, markers.taobao_picture_end);
    fields.price = cut_between(page, markers.taobao_price_start, markers.taobao_price_end);
    return fields;
}

ProductFields cut_tmall_fields(std::string_view page, const ProductPageMarkers& markers)
{
    // Static, so the label is converted to GBK only once.
    static const GbkText logo_end = utf8_to_gbk("店铺标志");
    ProductFields fields;
    fields.title = drop_last(cut_between(page, "<title>", "</title>"), kTmallTitleSuffix);
    // The logo's attribute runs from its opening quote to the 14 bytes that close it
    // and lead up to the "店铺标志" label.
    fields.logo = drop_first(drop_last(cut_between(page, "data-ks-lazyload=", logo_end), 14), 1);
    // The shop name is the first text between '>' and '<' inside the block from "shop-name" to the
    // next "/div>".
    const GbkText shop_block = cut_between(page, "shop-name", "/div>");
    fields.shop_name = cut_between(shop_block, ">", "<");
    fields.picture = cut_between(page, markers.tmall_picture_start, markers.tmall_picture_end);
    fields.price = cut_between(page, markers.tmall_price_start, markers.tmall_price_end);
    return fields;
}

// Any kind other than ShopKind::Tmall goes to the Taobao cutter.
ProductFields cut_product_fields(ShopKind kind, std::string_view page, const ProductPageMarkers& markers)
{
    return kind == ShopKind::Tmall ? cut_tmall_fields(page, markers) : cut_taobao_fields(page, markers);
}

GbkText picture_address(std::string_view cut)
{
    if (starts_with_ascii_nocase(cut, "http://") || starts_with_ascii_nocase(cut, "https://")) {
        return GbkText(cut);
    }
    return "http:" + GbkText(cut);
}

CardContent card_content(const ProductRequest& request, const ProductRun& run)
{
    // Starting from the design keeps its validity, claim, watermark and comment texts; each
    // product field below then overwrites the design's value.
    CardContent card = request.design;
    card.title = run.fields.title;
    card.shop = run.fields.shop_name;
    card.price = run.fields.price;
    card.coupon = run.prices.coupon;
    card.after_coupon = run.prices.after;
    card.logo = run.logo;
    card.main_picture = run.main_picture;
    // An empty promotion link falls back to the run's page address.
    card.link = request.link.empty() ? run.page_address : request.link;
    card.wide_price = true;
    return card;
}

double coupon_value(double price, double rate)
{
    double x = price * rate;
    // An overflowed product or a NaN input gives no coupon.
    if (!std::isfinite(x)) {
        return 0.0;
    }
    double whole = 0.0;
    const double fraction = std::modf(x, &whole);
    // Binary fractions turn 90 x 0.7 into 62.99999999999999; that is a 63 coupon.
    if (std::fabs(fraction) > 0.999999999999) {
        // Steps away from zero to the next whole number and keeps the sign: -62.99999999999999
        // becomes -63.
        x = whole + (x < 0 ? -1.0 : 1.0);
    }
    // floor, not truncation, so a negative product such as -2.5 gives -3.
    return std::floor(x);
}

Prices compute_prices(std::string_view price_text, std::string_view rate_text)
{
    // e.g. "79.00-99.00" and "0.3" read as 79 and 0.3; 79 x 0.3 is about 23.7, so the coupon is 23
    // and the price after it is 56.
    const double coupon = coupon_value(read_number(price_text), read_number(rate_text));
    Prices prices;
    // 9e18 stays below the largest 64-bit integer, about 9.22e18, so the cast cannot overflow.
    if (std::fabs(coupon) < 9e18) {
        prices.coupon = format_integer(static_cast<long long>(coupon));
    } else {
        // Beyond a 64-bit integer: still plain digits, never an exponent.
        char buffer[400];
        // Fixed notation with precision 0 writes every integer digit, and the largest double, near
        // 1.8e308, fits in the buffer.
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, coupon, std::chars_format::fixed, 0);
        prices.coupon.assign(buffer, result.ptr);
    }
    // The card reads both numbers back from its boxes, so the coupon is read back too.
    prices.after = format_number(read_number(price_text) - read_number(prices.coupon));
    return prices;
}

} // namespace qv::collect
