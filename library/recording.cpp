/*
 * Builds one library Observation from either a batch product's finished attempt or a one-click
 * collection run, turning GBK texts into UTF-8 and price texts into cents. Both paths fill the
 * same identity fields, and set_prices runs only when the observation counts as ok, so a failure
 * carries no prices. The batch path also picks the coupon card, the post text and the GIF
 * composites out of the report's files.
 */
#include "library/recording.h"

#include "common/gbk.h"

namespace qv::library {

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& p)
{
    // The path's UTF-8 form copied byte for byte into a plain std::string, so it can be compared
    // and stored like the Observation's other texts.
    const std::u8string u8 = p.u8string();
    return {u8.begin(), u8.end()};
}

void set_prices(Observation& o, std::string_view gbk_price, std::string_view coupon, std::string_view after)
{
    o.price_text = gbk_to_utf8(gbk_price);
    // When the text is no price range, low and high are left as they were.
    if (const auto range = parse_price_range(o.price_text)) {
        o.low = range->low;
        o.high = range->high;
    }
    o.coupon = parse_cents(coupon);
    o.after_coupon = parse_cents(after);
}

} // namespace

Observation batch_observation(const batch::ProductRecord& product, const batch::ProductReport& report,
                              const fs::path& folder, std::string_view gbk_discount, std::int64_t time)
{
    Observation o;
    o.time = time;
    o.ok = report.ok;
    o.reason = gbk_to_utf8(report.reason);
    o.item_id = product.item_id;
    o.address = gbk_to_utf8(product.address);
    o.title = gbk_to_utf8(report.title);
    o.shop = gbk_to_utf8(report.shop);
    o.link = gbk_to_utf8(product.link);
    o.discount = gbk_to_utf8(gbk_discount);
    // A failed attempt claims no price, whatever the page showed before the failure.
    if (report.ok) {
        set_prices(o, report.price, report.coupon, report.after_coupon);
    }
    for (const fs::path& f : report.files) {
        const std::string name = file_text(f.filename());
        const std::string full = file_text(folder / f);
        // A PNG card always wins: with files [优惠券.bmp, 优惠券.png] the PNG overwrites the BMP, and
        // with [优惠券.png, 优惠券.bmp] the BMP is skipped because card is no longer empty.
        if (name == "优惠券.png" || (o.card.empty() && name == "优惠券.bmp")) {
            o.card = full;
        } else if (name == "文案.txt") {
            o.post_text = full;
        } else if (f.extension() == ".gif") {
            o.composites.push_back(full);
        }
    }
    return o;
}

Observation collection_observation(const collect::ProductRun& run, std::string_view gbk_address, bool ok,
                                   std::string_view gbk_reason, std::string_view gbk_discount,
                                   std::string_view gbk_link, std::int64_t time)
{
    Observation o;
    o.time = time;
    // A page without a price (a product taken down still has a page with a title) is a
    // failed collection, as the batch judges it.
    o.ok = ok && !run.fields.price.empty();
    o.reason = ok && !o.ok ? std::string("商品页面里没有价格：商品可能已下架或不存在，请检查地址")
                           : gbk_to_utf8(gbk_reason);
    o.item_id = gbk_to_utf8(run.item_id);
    o.address = gbk_to_utf8(gbk_address);
    o.title = gbk_to_utf8(run.fields.title);
    o.shop = gbk_to_utf8(run.fields.shop_name);
    o.link = gbk_to_utf8(gbk_link);
    o.discount = gbk_to_utf8(gbk_discount);
    if (o.ok) {
        set_prices(o, run.fields.price, run.prices.coupon, run.prices.after);
    }
    return o;
}

} // namespace qv::library
