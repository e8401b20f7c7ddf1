// The sample shop site's batch products: ids in their range answer as the site's
// notes say, one failure each, while any other id still serves the single sample.

#include "common/gbk.h"
#include "common/http.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;
using test::ScopedTimeouts;
using test::ShopSite;

class ShopSiteBatch : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { site_ = new ShopSite(); }
    static void TearDownTestSuite()
    {
        delete site_;
        site_ = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(site_->running()) << "shop_site.py did not start"; }
    // Every test leaves the site as it found it.
    void TearDown() override { EXPECT_TRUE(set_modes("signed_in=no&slider=due&item=ok&review=ok")); }

    // The site lists its modes after a switch: each one asked for must be among them, or
    // the next request would meet the old mode.
    static ::testing::AssertionResult set_modes(const std::string& query)
    {
        const PageOutcome answer = fetch_page_outcome(site_->base() + "/__mode?" + query);
        if (!answer.ok()) {
            return ::testing::AssertionFailure() << "/__mode?" << query << ": " << answer.detail;
        }
        std::string_view rest = query;
        while (!rest.empty()) {
            const std::string_view mode = rest.substr(0, rest.find('&'));
            if (answer.text.find(std::string(mode) + "\n") == std::string::npos) {
                return ::testing::AssertionFailure() << mode << " not set: " << answer.text;
            }
            rest.remove_prefix(std::min(rest.size(), mode.size() + 1));
        }
        return ::testing::AssertionSuccess();
    }

    static PageOutcome product(const std::string& id, const std::string& path = "/item.htm")
    {
        return fetch_page_outcome(site_->base() + path + "?id=" + id);
    }
    static PageOutcome reviews(const std::string& id)
    {
        return fetch_page_outcome(site_->base() + "/feedRateList.htm?auctionNumId=" + id +
                                  "&currentPageNum=1");
    }

    static ShopSite* site_;
    const ScopedEnv trust_{"QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string()};
    // Room for a busy machine: only the product that never answers waits less (below).
    const ScopedTimeouts usual_waits_{20s, 30s};
};

ShopSite* ShopSiteBatch::site_ = nullptr;

struct FaultCase
{
    const char* name;
    const char* id;
    FetchError error;
    long status;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShopSiteBatchFaults : public ShopSiteBatch, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(ShopSiteBatchFaults, ProductPageFailsAsListed)
{
    // A page the site holds is given up on after a short stall; the others get the usual
    // waits, so that a slow answer on a busy machine does not pass for a hold.
    std::optional<ScopedTimeouts> short_stall;
    if (GetParam().error == FetchError::TimedOut) {
        short_stall.emplace(20s, 2s);
    }
    const PageOutcome page = product(GetParam().id);
    EXPECT_EQ(page.error, GetParam().error) << page.detail;
    EXPECT_EQ(page.http_status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, ShopSiteBatchFaults,
    ::testing::Values(FaultCase{"normal_product", "880000000001", FetchError::None, 200},
                      FaultCase{"refused_after_a_redirect", "880000000041", FetchError::ConnectionRefused,
                                302},
                      FaultCase{"never_answers", "880000000042", FetchError::TimedOut, 0},
                      FaultCase{"server_error", "880000000043", FetchError::HttpStatus, 500},
                      FaultCase{"empty_body", "880000000044", FetchError::EmptyBody, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopSiteBatch, NormalProductsHaveTitlesShopsAndPricesOfTheirOwn)
{
    const PageOutcome first = product("880000000001");
    ASSERT_TRUE(first.ok()) << first.detail;
    EXPECT_EQ(cut_between(first.text, "<title>", "</title>"), utf8_to_gbk("加厚纯棉T恤 批量样品01-淘宝网"));
    EXPECT_NE(first.text.find(utf8_to_gbk(">暖居家居旗舰店</a>")), std::string::npos);
    EXPECT_NE(first.text.find("<em class=\"tb-rmb-num\">12.10</em>"), std::string::npos);

    const PageOutcome tmall = product("880000000002", "/tmall/item.htm");
    ASSERT_TRUE(tmall.ok()) << tmall.detail;
    EXPECT_EQ(cut_between(tmall.text, "<title>", "</title>"),
              utf8_to_gbk("便携收纳盒 批量样品02-天猫 Tmall.com"));
    EXPECT_NE(tmall.text.find("\"priceText\":\"15.20-35.20\""), std::string::npos);

    const PageOutcome awkward = product("880000000013");
    ASSERT_TRUE(awkward.ok()) << awkward.detail;
    EXPECT_EQ(cut_between(awkward.text, "<title>", "</title>"),
              utf8_to_gbk("收纳盒/抽屉式:3层*大号?\"加厚\"款|包邮-淘宝网"));

    // Outside the range, the single sample as ever.
    const PageOutcome sample = product("880000000100");
    ASSERT_TRUE(sample.ok()) << sample.detail;
    EXPECT_EQ(cut_between(sample.text, "<title>", "</title>"),
              utf8_to_gbk("夏季纯棉短袖T恤男 宽松圆领半袖打底衫-淘宝网"));
}

TEST_F(ShopSiteBatch, NoMarkersAndMissingPictures)
{
    const PageOutcome changed = product("880000000045");
    ASSERT_TRUE(changed.ok()) << changed.detail;
    EXPECT_EQ(changed.text.find("<title>"), std::string::npos);
    EXPECT_EQ(changed.text.find("tb-rmb-num"), std::string::npos);

    const PageOutcome pictures = product("880000000047");
    ASSERT_TRUE(pictures.ok()) << pictures.detail;
    const std::string gone = "//127.0.0.1:" + std::to_string(site_->http_port()) + "/gone/img/";
    EXPECT_NE(pictures.text.find(gone), std::string::npos);
    EXPECT_EQ(product("880000000046").text.find("tb-rmb-num"), std::string::npos);
}

TEST_F(ShopSiteBatch, ReviewChecksHoldOnlyTheirOwnProductUntilPassed)
{
    EXPECT_NE(reviews("880000000001").text.find("\"comments\""), std::string::npos);
    EXPECT_NE(reviews("880000000048").text.find("rgv587_flag"), std::string::npos);
    EXPECT_NE(reviews("880000000049").text.find(":443//feedRateList.htm"), std::string::npos);

    HttpArgs sign_in;
    sign_in.method = 1;
    sign_in.post_text = "TPL_username=a&TPL_password=b";
    sign_in.no_redirect = true;
    http_request(site_->base() + "/member/login.jhtml", sign_in);
    // The site answers a sign-in with a redirect once it has taken it.
    ASSERT_TRUE(sign_in.response_headers.starts_with("HTTP/1.1 302")) << sign_in.response_headers;
    EXPECT_NE(reviews("880000000048").text.find("\"comments\""), std::string::npos);
    EXPECT_NE(reviews("880000000049").text.find(":443//feedRateList.htm"), std::string::npos)
        << "signing in does not pass the slider";

    const PageOutcome passed =
        fetch_page_outcome(site_->base() + "/__slider/verify?auctionNumId=880000000049");
    ASSERT_TRUE(passed.ok()) << passed.detail;
    EXPECT_NE(reviews("880000000049").text.find("\"comments\""), std::string::npos);
}

// The global fault modes still come first.
TEST_F(ShopSiteBatch, GlobalModesComeFirst)
{
    ASSERT_TRUE(set_modes("item=status500"));
    EXPECT_EQ(product("880000000001").http_status, 500);
    ASSERT_TRUE(set_modes("item=ok&review=blocked"));
    EXPECT_NE(reviews("880000000001").text.find("rgv587_flag"), std::string::npos);
}

} // namespace
} // namespace qv
