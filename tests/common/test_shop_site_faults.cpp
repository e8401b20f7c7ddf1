// The sample shop site's fault modes, seen through the page fetch: each fails the way
// its name says, and the failure is named for what it is.

#include "common/http.h"
#include "common/profile.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;
using test::ScopedTimeouts;
using test::ShopSite;

// One site process serves every test of the suite, while the CA variable and the short waits are
// members, so each test object sets them again for its own run.
class ShopSiteFaults : public ::testing::Test
{
protected:
    // Started once per suite; the pointer is nulled after delete so nothing later reaches a freed
    // site.
    static void SetUpTestSuite() { site_ = new ShopSite(); }
    static void TearDownTestSuite()
    {
        delete site_;
        site_ = nullptr;
    }

    // An ASSERT in SetUp skips the test body, so no case runs against a site that never came up.
    void SetUp() override { ASSERT_TRUE(site_->running()) << "shop_site.py did not start"; }
    // Every test leaves the site as it found it.
    void TearDown() override { set_modes("item=ok&review=ok&pictures=relative"); }

    // The switch itself is not under test: it gets the usual waits, so that a busy machine
    // answering it slowly does not pass for a site that does not know the mode.
    static std::string set_modes(const std::string& query)
    {
        const ScopedTimeouts usual_waits{20s, 30s};
        // The answer is the page text, in which the site lists its modes after the switch;
        // FailAsNamed looks for the asked mode there.
        return fetch_page(site_->base() + "/__mode?" + query);
    }

    static ShopSite* site_;
    const ScopedEnv trust_{"QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string()};
    // Short waits, so that a request the site holds is given up on quickly; long enough
    // for a TLS handshake on a busy machine (the sanitizer builds run beside other checks).
    const ScopedTimeouts short_waits_{5s, 2s};
};

ShopSite* ShopSiteFaults::site_ = nullptr;

// One row of the mode table: modes is the query for the switch, path is joined to the site's base,
// and error and status are what the fetch must report; status is 0 where no answer ever arrives.
struct ModeCase
{
    const char* name;
    std::string modes;
    std::string path;
    FetchError error;
    long status;
};

// Lets test output show the case name instead of the struct's raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShopSiteModes : public ShopSiteFaults, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ShopSiteModes, FailAsNamed)
{
    const auto& c = GetParam();
    // Only the mode before the first '&' is looked for; with no '&', find gives npos and substr
    // keeps the whole string, so "item=hang" is looked for as it stands.
    ASSERT_NE(set_modes(c.modes).find(c.modes.substr(0, c.modes.find('&'))), std::string::npos)
        << "the site does not know the mode " << c.modes;
    const PageOutcome page = fetch_page_outcome(site_->base() + c.path);
    EXPECT_EQ(page.error, c.error) << c.name << ": " << page.detail;
    EXPECT_EQ(page.http_status, c.status);
}

// Defined above the case list in the same file, so it is built before the list that copies it.
const std::string kReviewList = "/feedRateList.htm?auctionNumId=7&currentPageNum=1";

// item=hang is tried on both product paths, so the mode is seen to cover the tmall page as well;
// the hang cases must end within the fixture's short waits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShopSiteModes,
    ::testing::Values(
        ModeCase{"product_page_answers", "item=ok", "/item.htm?id=7", FetchError::None, 200},
        ModeCase{"product_page_never_answers", "item=hang", "/item.htm?id=7", FetchError::TimedOut, 0},
        ModeCase{"product_page_server_error", "item=status500", "/item.htm?id=7", FetchError::HttpStatus,
                 500},
        ModeCase{"product_page_empty", "item=empty", "/item.htm?id=7", FetchError::EmptyBody, 200},
        ModeCase{"tmall_page_never_answers", "item=hang", "/tmall/item.htm?id=7", FetchError::TimedOut, 0},
        ModeCase{"review_list_answers", "review=ok", kReviewList, FetchError::None, 200},
        ModeCase{"review_list_never_loads", "review=hang", kReviewList, FetchError::TimedOut, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopSiteFaults, ChangedProductPageArrivesWithoutAnyProductMarker)
{
    set_modes("item=changed");
    const PageOutcome page = fetch_page_outcome(site_->base() + "/item.htm?id=7");
    ASSERT_TRUE(page.ok()) << page.detail;
    // The item id still appears, so the page is the product's own answer and not an error page,
    // while every marker a product reader could look for is gone.
    EXPECT_NE(page.text.find("data-item-id=\"7\""), std::string::npos);
    for (const char* marker : {"<title>", "tb-shop-name", "shop-name", "data-ks-lazyload=", "J_ImgBooth",
                               "tb-rmb-num", "data-src=\"", "transmitPrice"}) {
        EXPECT_EQ(page.text.find(marker), std::string::npos) << marker;
    }
}

TEST_F(ShopSiteFaults, MissingPicturesAnswerNotFound)
{
    set_modes("pictures=missing");
    const PageOutcome page = fetch_page_outcome(site_->base() + "/item.htm?id=7");
    ASSERT_TRUE(page.ok()) << page.detail;
    const std::string prefix = "//127.0.0.1:" + std::to_string(site_->http_port()) + "/gone/img/";
    const std::size_t at = page.text.find(prefix);
    ASSERT_NE(at, std::string::npos);
    // The picture address runs from the prefix up to the next quote; it has no scheme, so "http:"
    // is put in front.
    const std::string picture = page.text.substr(at, page.text.find('"', at) - at);
    const PictureOutcome read = read_picture_outcome("http:" + picture);
    // A missing picture is an HTTP failure with status 404, not a connection or empty-body
    // failure.
    EXPECT_EQ(read.error, FetchError::HttpStatus) << picture;
    EXPECT_EQ(read.http_status, 404);
}

TEST_F(ShopSiteFaults, ClosedPortRefusesConnections)
{
    // The site answers with the closed port's number as text; atoi gives 0 for text that is no
    // number, which the check below turns into a failure.
    const std::string port = fetch_page(site_->base() + "/__closed_port");
    ASSERT_GT(std::atoi(port.c_str()), 0) << port;
    const PageOutcome page = fetch_page_outcome("https://127.0.0.1:" + port + "/item.htm?id=7");
    EXPECT_EQ(page.error, FetchError::ConnectionRefused) << page.detail;
}

// No fixture here: this site is started with its own arguments, writing a sites file and sending
// the two named hosts to the closed port.
TEST(ShopSiteRefuse, SitesFilePointsTheRefusedHostsAtTheClosedPort)
{
    const ScopedEnv trust("QUORVIX_EXTRA_CA_FILE", test::test_ca().ca().string());
    const std::filesystem::path ini =
        std::filesystem::temp_directory_path() / ("quorvix-refuse-" + std::to_string(::getpid()) + ".ini");
    {
        ShopSite site({"--sites-ini", ini.string(), "--refuse", "taobao_item,tmall_item"});
        ASSERT_TRUE(site.running());
        const std::string closed = "127.0.0.1:" + fetch_page(site.base() + "/__closed_port");
        EXPECT_EQ(read_profile_string(ini, "sites", "taobao_item"), closed);
        EXPECT_EQ(read_profile_string(ini, "sites", "tmall_item"), closed);
        // A host not named after --refuse keeps the site's real HTTPS port.
        EXPECT_EQ(read_profile_string(ini, "sites", "review_list"),
                  "127.0.0.1:" + std::to_string(site.https_port()));
        const PageOutcome page = fetch_page_outcome(
            "https://" + read_profile_string(ini, "sites", "taobao_item") + "/item.htm?id=7");
        EXPECT_EQ(page.error, FetchError::ConnectionRefused) << page.detail;
    }
    // Removed only after the inner scope has ended the site.
    std::filesystem::remove(ini);
}

} // namespace
} // namespace qv
