/*
 * Checks page_event_actions, which turns a page's source text into the ordered list of PageAction
 * steps a window should take. Each table row passes its source with review_page_markers(), default
 * SiteHosts and the item kItem, then compares the whole action list, so order counts as much as
 * content. The small factories build expected actions in the same kind, text and number shape the
 * code returns, and PrintTo turns a mismatch into readable names. Separate tests cover the two
 * address builders, hosts and markers changed by hand, empty hosts, and very large or truncated
 * sources.
 */
#include "reviews/page_events.h"

#include "common/gbk.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qv::reviews {

// Readable failure output for action lists.
void PrintTo(const PageAction& action, std::ostream* os)
{
    // The array is indexed by the numeric value of action.kind, so it has to keep the order and
    // length of PageAction::Kind's enumerators. The text is held as GBK and converted to UTF-8 so
    // Chinese status messages print legibly.
    static const char* const names[] = {"SetClosable",   "ShowWindow",      "HideWindow", "Navigate",
                                        "Status",        "SetCheckAddress", "Pause",      "EnableCheckButton",
                                        "SetTimerPeriod"};
    *os << names[static_cast<int>(action.kind)] << "(\"" << gbk_to_utf8(action.text) << "\", "
        << action.number << ")";
}

} // namespace qv::reviews

namespace {

using qv::GbkText;
using qv::SiteHosts;
using qv::utf8_to_gbk;
using namespace qv::reviews;
using Kind = PageAction::Kind;

// The item id used by every table row; it matches the auctionNumId in kReviewList and in the
// slider addresses.
constexpr const char* kItem = "612345678901";

// SetClosable carries its flag as text ("1" or "2" in these cases) and leaves the number at 0.
PageAction closable(const char* flag)
{
    return {Kind::SetClosable, flag, 0};
}
PageAction show()
{
    return {Kind::ShowWindow, {}, 0};
}
PageAction hide()
{
    return {Kind::HideWindow, {}, 0};
}
PageAction go(GbkText address)
{
    return {Kind::Navigate, std::move(address), 0};
}
// Status texts are written here in UTF-8 and converted to GBK to compare with the code's output;
// the width goes into the number field (410 or 500 below).
PageAction status(const char* utf8, int width)
{
    return {Kind::Status, utf8_to_gbk(utf8), width};
}
PageAction check_address(GbkText address)
{
    return {Kind::SetCheckAddress, std::move(address), 0};
}
// Pause and SetTimerPeriod carry milliseconds in the number field and have no text.
PageAction pause(int ms)
{
    return {Kind::Pause, {}, ms};
}
PageAction enable()
{
    return {Kind::EnableCheckButton, {}, 0};
}
PageAction timer(int ms)
{
    return {Kind::SetTimerPeriod, {}, ms};
}

// Expected status texts for the sign-in step, the step after sign-in and the slider check, kept in
// UTF-8 for status() to convert.
const char* const kSignInMessage = "请登录淘宝账号，进行解除限制，请稍等！";
const char* const kSignedInMessage = "解除过程中，请勿乱点！";
const char* const kSliderMessage = "点击上方【解除采集限制】，然后将滑动条拉到最右边，进行解除限制！";

// The review list of the default hosts, written out rather than built by the code under test.
const GbkText kReviewList =
    "https://rate.taobao.com/feedRateList.htm?auctionNumId=612345678901&currentPageNum=1";

// Every recognised after-sign-in page yields this same list: refuse closing, load page 1 of the
// review list, then show the signed-in message at width 500.
std::vector<PageAction> signed_in_actions()
{
    return {closable("2"), go(kReviewList), status(kSignedInMessage, 500)};
}

// One table row: name becomes the test-name suffix, source is the GBK page text, and expected is
// the complete ordered action list, where an empty list means nothing was recognised.
struct PageCase
{
    const char* name;
    GbkText source;
    std::vector<PageAction> expected;
};

std::ostream& operator<<(std::ostream& os, const PageCase& c)
{
    return os << c.name;
}

class PageEventTable : public testing::TestWithParam<PageCase>
{
};

TEST_P(PageEventTable, ActionsInOrder)
{
    const PageCase& c = GetParam();
    // The optional page argument is left out, so the check_passed rows expect a Navigate back to
    // currentPageNum=1.
    EXPECT_EQ(page_event_actions(c.source, review_page_markers(), SiteHosts{}, kItem), c.expected);
}

// The same slider address in two forms, with HTML &amp; entities and with plain &. The slider rows
// expect the raw form set first, a 500 ms pause, then the plain form.
const GbkText kSliderRaw = "https://rate.taobao.com:443//feedRateList.htm?auctionNumId=612345678901&amp;"
                           "currentPageNum=1&amp;x5secdata=xx1a2b&amp;x5step=1";
const GbkText kSliderPlain = "https://rate.taobao.com:443//feedRateList.htm?auctionNumId=612345678901&"
                             "currentPageNum=1&x5secdata=xx1a2b&x5step=1";

// A review-data page whose expected actions are closable "1", hide, enable and a 1000 ms timer,
// with no Navigate, since the review list is already loaded.
const GbkText kReviewData =
    "<head></head><body><pre>jsonp_tbcrate_reviews_list({\"qnaDisabled\":true,\"watershed\":100,"
    "\"comments\":[{\"content\":\"" +
    utf8_to_gbk("很好") + "\",\"rateId\":1}]})</pre></body>";

// A page loading the check script from the default check-script host; recognising it hides the
// window and navigates back to the review list.
const GbkText kCheckPassed = "<head><script src=\"https://g.alicdn.com/sd/pointman/js/m.js\"></script></head>"
                             "<body>ok</body>";

INSTANTIATE_TEST_SUITE_P(
    Pages, PageEventTable,
    testing::Values(
        PageCase{"review_data", kReviewData, {closable("1"), hide(), enable(), timer(1000)}},
        PageCase{"blocking_response",
                 "<head></head><body><pre>{\"rgv587_flag\":\"sm\",\"url\":\"https://login.taobao.com/member/"
                 "login.jhtml?redirectURL=x\"}</pre></body>",
                 {closable("2"), show(), go(sign_in_address(SiteHosts{})), status(kSignInMessage, 410)}},
        PageCase{"sign_in_page_only_refuses_closing",
                 "<head><link href=\"https://login.taobao.com/member/css/login.css\"></head><body>"
                 "<form action=\"/member/login.jhtml\"></form></body>",
                 {closable("2")}},
        PageCase{"blocking_flag_without_sign_in_address",
                 "{\"rgv587_flag\":\"sm\",\"url\":\"https://example.com/member/x\"}",
                 {}},
        PageCase{"after_sign_in_page_fragment_host",
                 "<script src=\"https://www.tmall.com/tmbase/x.js\"></script>", signed_in_actions()},
        PageCase{"after_sign_in_mall_bar_host",
                 "<script src=\"https://mallbar.tmall.com/getMallBar?callback=f\"></script>",
                 signed_in_actions()},
        PageCase{"after_sign_in_messaging_host",
                 "<iframe src=\"https://wangwang.taobao.com/member/frame.htm\"></iframe>",
                 signed_in_actions()},
        PageCase{"messaging_host_without_trailing_slash",
                 "<a href=\"https://wangwang.taobao.com/memberCenter\">x</a>", signed_in_actions()},
        PageCase{"slider_check_with_escaped_ampersands",
                 "<head></head><body><a href=\"" + kSliderRaw + "\">x</a></body>",
                 {closable("2"), check_address(kSliderRaw), pause(500), check_address(kSliderPlain), show(),
                  enable(), status(kSliderMessage, 410)}},
        PageCase{"slider_check_without_closing_quote",
                 "see https://rate.taobao.com:443//feedRateList.htm?auctionNumId=1",
                 {closable("2"), check_address("https://"), pause(500), check_address("https://"), show(),
                  enable(), status(kSliderMessage, 410)}},
        PageCase{
            "check_passed", kCheckPassed, {closable("1"), hide(), enable(), go(kReviewList), timer(1000)}},
        PageCase{"check_passed_and_review_data",
                 kCheckPassed + kReviewData,
                 {closable("1"), hide(), enable(), go(kReviewList), timer(1000), closable("1"), hide(),
                  enable(), timer(1000)}},
        PageCase{"only_the_first_secure_address_counts",
                 "<a href=\"https://example.com/\">x</a><a href=\"https://www.tmall.com/tmbase/\">y</a>",
                 {}},
        PageCase{"markers_compare_case_sensitively",
                 "({\"QnaDisabled\":true,\"x\":1}) <a href=\"https://WWW.tmall.com/tmbase/\"></a>",
                 {}},
        PageCase{"review_marker_without_its_end", "jsonp({\"qnaDisabled\":false,\"x\":1})", {}},
        PageCase{"nothing_matches", "<head><title>hello</title></head><body>hello</body>", {}},
        PageCase{"empty_source", "", {}}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// An empty item id is still placed, leaving auctionNumId empty; the host is used as given, port
// included.
TEST(PageEvents, ReviewListAddressCarriesTheItemId)
{
    SiteHosts hosts;
    hosts.review_list = "localhost:8443";
    EXPECT_EQ(review_list_address(hosts, "42"),
              "https://localhost:8443/feedRateList.htm?auctionNumId=42&currentPageNum=1");
    EXPECT_EQ(review_list_address(hosts, ""),
              "https://localhost:8443/feedRateList.htm?auctionNumId=&currentPageNum=1");
}

// Only the sign-in and points-page hosts vary: the points page is percent-encoded into
// tpl_redirect_url, and the rest of the query is fixed text.
TEST(PageEvents, SignInAddressHasTheFixedQuery)
{
    SiteHosts hosts;
    hosts.sign_in = "login.example:8443";
    hosts.points_page = "points.example";
    EXPECT_EQ(sign_in_address(hosts),
              "https://login.example:8443/member/login.jhtml?"
              "tpl_redirect_url=https%3A%2F%2Fpoints.example%2Fwow%2Fjifen%2Fact%2Fpoint-details%3Fspm%3D875."
              "7931836%252FB.a2226mz.3.1be44265u6XOHe%26from%3Dtop%26scm%3D1027.1.1.4"
              "&style=miniall&enup=true&newMini2=true&full_redirect=true&sub=true&from=tmall"
              "&allp=assets_css%3D3.0.10/login_pc.css&pms=1546230121221");
}

// A local stand-in site: the hosts carry ports, and the slider test appends ":443" to the
// review-list host.
TEST(PageEvents, HostsWithPortsAndTheMarkersOfTheBoxesAreUsed)
{
    SiteHosts hosts;
    hosts.review_list = "localhost";
    hosts.sign_in = "127.0.0.1:8443";
    hosts.messaging = "localhost:8443";
    hosts.check_script = "127.0.0.1:8443";

    // Seven actions as in the slider rows; index 3 is the second SetCheckAddress, where &amp; has
    // become &.
    const auto slider = page_event_actions("<a href=\"https://localhost:443//feedRateList.htm?a=1&amp;b=2\">",
                                           review_page_markers(), hosts, "7");
    ASSERT_EQ(slider.size(), 7u);
    EXPECT_EQ(slider[3], check_address("https://localhost:443//feedRateList.htm?a=1&b=2"));

    // The sign-in host and the messaging host differ, so a sign-in page is not taken for
    // a page after sign-in.
    EXPECT_EQ(page_event_actions("<a href=\"https://127.0.0.1:8443/member/login.jhtml\">",
                                 review_page_markers(), hosts, "7"),
              std::vector<PageAction>{closable("2")});

    // The check script on the configured check-script host, port included, counts as a passed
    // check; the review list is then built from hosts.review_list and item "7".
    const auto passed = page_event_actions("<script src=\"https://127.0.0.1:8443/sd/pointman/js/m.js\">",
                                           review_page_markers(), hosts, "7");
    EXPECT_EQ(passed,
              (std::vector<PageAction>{
                  closable("1"), hide(), enable(),
                  go("https://localhost/feedRateList.htm?auctionNumId=7&currentPageNum=1"), timer(1000)}));

    // A check passed while page 3 was read goes back to page 3.
    const auto passed_on_page_3 = page_event_actions(
        "<script src=\"https://127.0.0.1:8443/sd/pointman/js/m.js\">", review_page_markers(), hosts, "7", 3);
    // Index 3 is the Navigate step, which now carries the page number passed as the last argument.
    ASSERT_EQ(passed_on_page_3.size(), 5u);
    EXPECT_EQ(passed_on_page_3[3], go("https://localhost/feedRateList.htm?auctionNumId=7&currentPageNum=3"));

    // Other marker texts change what is recognised.
    ReviewPageMarkers markers = review_page_markers();
    // Once these markers replace the defaults, "[[...]]" counts as review data and the default
    // review page no longer does.
    markers.review_data_start = "[[";
    markers.review_data_end = "]]";
    EXPECT_EQ(page_event_actions("[[qnaDisabled]]", markers, hosts, "7"),
              (std::vector<PageAction>{closable("1"), hide(), enable(), timer(1000)}));
    EXPECT_TRUE(page_event_actions(kReviewData, markers, hosts, "7").empty());
}

TEST(PageEvents, EmptyHostNeverMatches)
{
    SiteHosts hosts;
    hosts.sign_in = "";
    hosts.messaging = "";
    EXPECT_TRUE(page_event_actions("no secure address here", review_page_markers(), hosts, "1").empty());
    // Here the address's host is empty too, and it still matches neither empty host.
    EXPECT_TRUE(page_event_actions("https:///member/", review_page_markers(), hosts, "1").empty());
}

TEST(PageEvents, LargeAndBrokenSourcesFinish)
{
    // Several megabytes of Chinese text with a few markers that never close.
    GbkText big;
    // Each chunk ends in the start of a secure address and of a JSON opening, neither ever
    // completed; repeated past 6 MiB, the source must still finish with no actions.
    const GbkText chunk = utf8_to_gbk("评价内容很长很长") + "https://rate.taobao.com:443/x ({\"";
    while (big.size() < std::size_t{6} * 1024 * 1024) {
        big += chunk;
    }
    EXPECT_TRUE(page_event_actions(big, review_page_markers(), SiteHosts{}, kItem).empty());

    // A source cut in the middle of a two-byte character.
    GbkText cut = kReviewData.substr(0, kReviewData.size() - 1) + "\xB5";
    // Only the final byte changes, so the review markers near the start stay whole and the four
    // review-data actions still come back.
    EXPECT_EQ(page_event_actions(cut, review_page_markers(), SiteHosts{}, kItem).size(), 4u);
}

} // namespace
