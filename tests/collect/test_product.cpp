/*
 * Checks the product helpers against fixed expectations. It covers reading an item id from an
 * address, cleaning pasted addresses, choosing Taobao or Tmall, building item and review-list
 * addresses from configurable hosts, working out coupon and after-coupon prices from GBK text,
 * completing picture addresses, and cutting page fields. The two parameterised tables feed item_id
 * and compute_prices. The field tests load sample pages from the support directory, fill in their
 * placeholders and convert them to GBK. They then cut fields with the program's marker table, or
 * with a caller-modified copy of it.
 */
#include "collect/product.h"

#include "common/files.h"
#include "common/folders.h"
#include "common/gbk.h"
#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::collect {
namespace {

// ---------------------------------------------------------------------------------
// Item id

struct IdCase
{
    // Becomes the test's name through the naming lambda, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* address;
    const char* id;
};

// Lets gtest print a failing case by its name.
void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty fixture that only fixes the parameter type for TEST_P.
class ItemId : public ::testing::TestWithParam<IdCase>
{
};

TEST_P(ItemId, IsTheIdParameterOrTheLastTwelveBytes)
{
    // Only a parameter named exactly id counts. Without a non-empty one, the last twelve bytes are
    // returned: skuId=4567890123456 gives 567890123456, and id= at the end gives ".htm?x=5&id=".
    // Shorter inputs come back whole.
    EXPECT_EQ(item_id(GetParam().address), GetParam().id);
}

// Each case's name becomes its test name through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ItemId,
    ::testing::Values(
        IdCase{"skuId_after_id", "https://detail.tmall.com/item.htm?spm=a1&id=123456789012&skuId=4",
               "123456789012"},
        IdCase{"skuId_before_id", "https://detail.tmall.com/item.htm?skuId=4&id=123456789012",
               "123456789012"},
        IdCase{"item_id_is_another_parameter", "https://item.taobao.com/item.htm?item_id=5&id=7", "7"},
        IdCase{"eleven_digits_then_more", "https://item.taobao.com/item.htm?id=12345678901&ns=1",
               "12345678901"},
        IdCase{"eleven_digits_at_the_end", "https://item.taobao.com/item.htm?id=12345678901", "12345678901"},
        IdCase{"twelve_digits_at_the_end", "https://item.taobao.com/item.htm?id=123456789012",
               "123456789012"},
        IdCase{"id_before_a_fragment", "https://item.taobao.com/item.htm?id=520000000001#detail",
               "520000000001"},
        IdCase{"no_id_parameter", "https://item.taobao.com/item.htm?spm=a1z10.1&ft=t", "a1z10.1&ft=t"},
        IdCase{"skuId_only", "https://item.taobao.com/item.htm?skuId=4567890123456", "567890123456"},
        IdCase{"ID_in_capitals_is_not_id", "https://detail.tmall.com/item.htm?ID=600000000002",
               "600000000002"},
        IdCase{"empty_id_then_ampersand", "https://item.taobao.com/item.htm?id=&x=520000000001",
               "520000000001"},
        IdCase{"empty_id_at_the_end", "https://item.taobao.com/item.htm?x=5&id=", ".htm?x=5&id="},
        IdCase{"short_address_without_id", "abc123", "abc123"},
        IdCase{"exactly_twelve_bytes", "abcdef123456", "abcdef123456"}, IdCase{"empty_address", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Shop kind and the site's addresses

TEST(CleanAddress, DropsWhatAPasteBringsAlong)
{
    const std::string id = "https://item.taobao.com/item.htm?id=123";
    // Leading and trailing blanks, including CR LF, are stripped.
    EXPECT_EQ(clean_address("  " + id + "\r\n"), id);
    EXPECT_EQ(clean_address("\t" + id + "\n"), id);
    EXPECT_EQ(clean_address("\xA1\xA1" + id), id); // a full-width space
    // A line break inside the address is also removed, not just at its ends.
    EXPECT_EQ(clean_address("https://item.taobao.com/item.htm?\nid=123"), id);
    // Input made only of blanks gives an empty address.
    EXPECT_EQ(clean_address(" \r\n "), "");
    // A cleaned address feeds item_id directly.
    EXPECT_EQ(item_id(clean_address(id + "\n")), "123");
}

TEST(ShopKind, OnlyLowerCaseTmallMakesATmallAddress)
{
    // Any address containing lower-case tmall is Tmall, including the .hk host.
    EXPECT_EQ(shop_kind("https://detail.tmall.com/item.htm?id=1"), ShopKind::Tmall);
    EXPECT_EQ(shop_kind("https://detail.m.tmall.hk/item.htm?id=1"), ShopKind::Tmall);
    // Upper- or mixed-case hosts fall back to Taobao, as does an empty address.
    EXPECT_EQ(shop_kind("https://DETAIL.TMALL.COM/item.htm?id=1"), ShopKind::Taobao);
    EXPECT_EQ(shop_kind("https://detail.Tmall.com/item.htm?id=1"), ShopKind::Taobao);
    EXPECT_EQ(shop_kind("https://item.taobao.com/item.htm?id=1"), ShopKind::Taobao);
    EXPECT_EQ(shop_kind(""), ShopKind::Taobao);
}

TEST(SiteAddresses, UseTheConfiguredHosts)
{
    SiteHosts hosts;
    // A host may carry a port, so test servers on local addresses can stand in for the site.
    hosts.taobao_item = "127.0.0.1:8443";
    hosts.tmall_item = "localhost:8443";
    hosts.review_list = "rates.test";
    // The shop kind picks which configured host the item page uses.
    EXPECT_EQ(item_page_address(ShopKind::Taobao, "520000000001", hosts),
              "https://127.0.0.1:8443/item.htm?id=520000000001");
    EXPECT_EQ(item_page_address(ShopKind::Tmall, "123456789012", hosts),
              "https://localhost:8443/item.htm?id=123456789012");
    EXPECT_EQ(review_list_address(hosts, "123456789012"),
              "https://rates.test/feedRateList.htm?auctionNumId=123456789012&currentPageNum=1");
    // An empty id still yields an address, with an empty auctionNumId.
    EXPECT_EQ(review_list_address(hosts, ""),
              "https://rates.test/feedRateList.htm?auctionNumId=&currentPageNum=1");
}

TEST(SiteAddresses, DefaultToTheRealSite)
{
    // A default-constructed SiteHosts names the real hosts; Tmall items go to the mobile detail
    // host.
    const SiteHosts real;
    EXPECT_EQ(item_page_address(ShopKind::Tmall, "1", real), "https://detail.m.tmall.com/item.htm?id=1");
    EXPECT_EQ(item_page_address(ShopKind::Taobao, "1", real), "https://item.taobao.com/item.htm?id=1");
}

// ---------------------------------------------------------------------------------
// Prices

struct PriceCase
{
    const char* name;
    const char* price; // UTF-8 (full-width digits)
    const char* rate;
    const char* coupon;
    const char* after;
};

void PrintTo(const PriceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PricesTable : public ::testing::TestWithParam<PriceCase>
{
};

TEST_P(PricesTable, CouponIsRoundedDownAndTheRestFormatted)
{
    const PriceCase& c = GetParam();
    // compute_prices reads GBK text, so the UTF-8 table values, full-width digits included, are
    // converted first.
    const Prices prices = compute_prices(utf8_to_gbk(c.price), utf8_to_gbk(c.rate));
    EXPECT_EQ(prices.coupon, c.coupon);
    EXPECT_EQ(prices.after, c.after);
}

// Coupon is price times rate rounded down, and after is price minus coupon. For 19.9 × 0.7 =
// 13.93, the coupon is 13 and after is 6.9. For the range 79.00-99.00, 79 × 0.5 = 39.5 gives 39
// and 40. A product lying within a small margin of a whole number snaps to it: 90 × 0.7 gives 63,
// not 62. 2.9999999 lies outside the margin and gives 2. Negatives round down too, so -3.5 gives
// -4 and after 0.5.
INSTANTIATE_TEST_SUITE_P(
    Prices, PricesTable,
    ::testing::Values(PriceCase{"product_just_below_a_whole_number", "90.00", "0.7", "63", "27"},
                      PriceCase{"half_of_odd_price", "99.00", "0.5", "49", "50"},
                      PriceCase{"decimal_after_price", "99.9", "0.5", "49", "50.9"},
                      PriceCase{"binary_fraction_after_price", "19.9", "0.7", "13", "6.9"},
                      PriceCase{"price_range_reads_its_first_number", "79.00-99.00", "0.5", "39", "40"},
                      PriceCase{"empty_price", "", "0.5", "0", "0"},
                      PriceCase{"empty_price_and_rate", "", "", "0", "0"},
                      PriceCase{"full_width_digits", "９９．００", "０．５", "49", "50"},
                      PriceCase{"leading_spaces", "  90.00", " 0.7", "63", "27"},
                      PriceCase{"close_but_not_within_the_margin", "2.9999999", "1", "2", "0.9999999"},
                      PriceCase{"negative_product_just_above_a_whole_number", "-90", "0.7", "-63", "-27"},
                      PriceCase{"negative_product_rounds_down", "-3.5", "1", "-4", "0.5"},
                      PriceCase{"beyond_64_bit_integers_stays_plain_digits", "1e20", "1",
                                "100000000000000000000", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CouponValue, NotAFiniteNumberGivesZero)
{
    // An infinite price gives a zero coupon instead of an infinity.
    EXPECT_EQ(coupon_value(HUGE_VAL, 0.5), 0.0);
    EXPECT_EQ(coupon_value(HUGE_VAL, 0.0), 0.0); // inf x 0 is NaN
}

// ---------------------------------------------------------------------------------
// Picture addresses

TEST(PictureAddress, ProtocolRelativeGetsHttpAndAFullAddressStays)
{
    // Anything not starting with an http or https scheme gets "http:" put in front. Even an empty
    // string or a single leading slash does.
    EXPECT_EQ(picture_address("//img.alicdn.com/bao/main.jpg"), "http://img.alicdn.com/bao/main.jpg");
    EXPECT_EQ(picture_address(""), "http:");
    EXPECT_EQ(picture_address("https://img.alicdn.com/a.png"), "https://img.alicdn.com/a.png");
    EXPECT_EQ(picture_address("http://img.alicdn.com/a.png"), "http://img.alicdn.com/a.png");
    // The scheme check ignores case, so an upper-case scheme is left as it is.
    EXPECT_EQ(picture_address("HTTPS://img.alicdn.com/a.png"), "HTTPS://img.alicdn.com/a.png");
    EXPECT_EQ(picture_address("/img/a.jpg"), "http:/img/a.jpg");
}

// ---------------------------------------------------------------------------------
// Fields

// The program's marker table, which the main window's parameter boxes also show.
const ProductPageMarkers& window_markers()
{
    // Returns the shared table by reference; tests that need other markers copy it first.
    return product_page_markers();
}

std::filesystem::path support_dir()
{
    // A set, non-empty environment variable overrides the directory fixed at build time; an empty
    // value falls back to it.
    if (const char* env = std::getenv("QUORVIX_TEST_SUPPORT"); env && *env) {
        return env;
    }
    return QUORVIX_TEST_SUPPORT_DIR;
}

// A page of the sample shop site as the program receives it: GBK, whatever the site
// sent (the fetcher turns the Tmall page's UTF-8 into GBK), with pictures on img.test.
GbkText sample_page(const char* name)
{
    // Read in binary so the page's bytes reach the conversion unchanged.
    std::ifstream in(support_dir() / "shop_site" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    // A missing file gives an empty page and a failure naming it, but the test goes on and its
    // field checks then fail too.
    EXPECT_FALSE(page.empty()) << name;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{{pictures}}", "//img.test"},
                                     {"{{item_id}}", "520000000001"}}) {
        // Each search resumes where the replacement starts. This ends only because neither value
        // contains its key.
        for (auto at = page.find(key); at != std::string::npos; at = page.find(key, at)) {
            page.replace(at, key.size(), value);
        }
    }
    // Placeholders are filled in while the text is still UTF-8, then the whole page becomes GBK.
    return utf8_to_gbk(page);
}

TEST(SamplePages, TaobaoPageGivesEveryField)
{
    const ProductFields f = cut_taobao_fields(sample_page("taobao_item.html"), window_markers());
    EXPECT_EQ(f.title, utf8_to_gbk("夏季纯棉短袖T恤男 宽松圆领半袖打底衫"));
    EXPECT_EQ(f.shop_name, utf8_to_gbk("棉语小铺"));
    EXPECT_EQ(f.picture, "//img.test/img/main.jpg");
    EXPECT_EQ(f.price, "99.00");
    // Taobao pages give no logo.
    EXPECT_EQ(f.logo, "");
}

TEST(SamplePages, TmallPageGivesEveryField)
{
    const ProductFields f = cut_tmall_fields(sample_page("tmall_item.html"), window_markers());
    EXPECT_EQ(f.title, utf8_to_gbk("304不锈钢保温杯 大容量便携水杯 男女学生杯子"));
    EXPECT_EQ(f.logo, "//img.test/img/logo.png");
    EXPECT_EQ(f.shop_name, utf8_to_gbk("暖居家居旗舰店"));
    EXPECT_EQ(f.picture, "//img.test/img/main.png");
    // A price range is kept as text, not split.
    EXPECT_EQ(f.price, "79.00-99.00");
}

TEST(SamplePages, MissingProductPageGivesOnlyItsTitle)
{
    // Dispatches on the shop kind to the matching cutter.
    const ProductFields f =
        cut_product_fields(ShopKind::Taobao, sample_page("item_missing.html"), window_markers());
    // The title of a missing-item page still comes through, while the other fields stay empty.
    EXPECT_EQ(f.title, utf8_to_gbk("亲，您查看的宝贝不存在"));
    EXPECT_EQ(f.shop_name, "");
    EXPECT_EQ(f.picture, "");
    EXPECT_EQ(f.price, "");
}

TEST(Fields, EmptyPageGivesEmptyFields)
{
    // An empty page leaves every field empty for either shop kind.
    for (const ShopKind kind : {ShopKind::Taobao, ShopKind::Tmall}) {
        const ProductFields f = cut_product_fields(kind, "", window_markers());
        EXPECT_EQ(f.title, "");
        EXPECT_EQ(f.shop_name, "");
        EXPECT_EQ(f.logo, "");
        EXPECT_EQ(f.picture, "");
        EXPECT_EQ(f.price, "");
    }
}

TEST(Fields, TitlesNoLongerThanTheirSuffixBecomeEmpty)
{
    // The site suffix is cut from the title, so a title that is only the suffix becomes empty.
    EXPECT_EQ(cut_taobao_fields(utf8_to_gbk("<title>-淘宝网</title>"), window_markers()).title, "");
    EXPECT_EQ(cut_taobao_fields(utf8_to_gbk("<title>A-淘宝网</title>"), window_markers()).title, "A");
    EXPECT_EQ(cut_tmall_fields(utf8_to_gbk("<title>-天猫 Tmall.com</title>"), window_markers()).title, "");
    EXPECT_EQ(cut_tmall_fields(utf8_to_gbk("<title>杯-天猫 Tmall.com</title>"), window_markers()).title,
              utf8_to_gbk("杯"));
}

TEST(Fields, TmallLogoOfFifteenBytesOrLessIsEmpty)
{
    // 15 bytes between the markers: the quote, nothing, and the 14 closing bytes.
    EXPECT_EQ(
        cut_tmall_fields(utf8_to_gbk("data-ks-lazyload=\"\" aria-label=\"店铺标志\""), window_markers()).logo,
        "");
    // A single byte between the markers is enough to keep the logo.
    EXPECT_EQ(
        cut_tmall_fields(utf8_to_gbk("data-ks-lazyload=\"/\" aria-label=\"店铺标志\""), window_markers())
            .logo,
        "/");
}

TEST(Fields, ShopNameComesOnlyFromTheShopBlock)
{
    // A title attribute before the shop block must not be taken for the shop name.
    const GbkText page = utf8_to_gbk("<a href=\"/cart\" title=\"购物车\" target=\"_blank\">购物车</a>"
                                     "<div class=\"tb-shop-name\"><strong><a href=\"//shop1.taobao.com\" "
                                     "title=\"好店\" target=\"_blank\">好店</a></strong></div>");
    // The title inside the shop block is taken, not the cart link's earlier title.
    EXPECT_EQ(cut_taobao_fields(page, window_markers()).shop_name, utf8_to_gbk("好店"));
}

TEST(Fields, MarkersComeFromTheCaller)
{
    // Works on a copy so the shared table stays unchanged for the other tests.
    ProductPageMarkers markers = window_markers();
    markers.taobao_price_start = "<b class=\"price\">";
    markers.taobao_price_end = "</b>";
    EXPECT_EQ(cut_taobao_fields("<b class=\"price\">12.50</b>", markers).price, "12.50");
    // The default markers do not match this price element, so the price is empty.
    EXPECT_EQ(cut_taobao_fields("<b class=\"price\">12.50</b>", window_markers()).price, "");
}

} // namespace
} // namespace qv::collect
