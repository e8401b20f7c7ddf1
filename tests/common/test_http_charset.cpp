// fetch_page hands out GBK: a page that declares UTF-8 is converted, others pass.

#include "common/gbk.h"
#include "common/http.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::http_reply;
using test::ScriptedServer;

// The test file is UTF-8, so these literals are the page's UTF-8 bytes.
const std::string kUtf8Title = "<title>淘宝网 - 宝贝详情</title>";

// One row of the table: the headers and body the scripted server sends, and what fetch_page must
// return, always as GBK bytes.
struct CharsetCase
{
    const char* name;
    std::vector<std::string> headers;
    std::string body;
    std::string expected; // GBK
};

// Lets gtest name a failing case by its `name` field instead of dumping the raw bytes of every
// field.
void PrintTo(const CharsetCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageCharset : public ::testing::TestWithParam<CharsetCase>
{
};

TEST_P(PageCharset, ConvertedOnlyWhenUtf8IsDeclared)
{
    const auto& c = GetParam();
    // A fixed reply answers every request with the same bytes, so both fetches below see the
    // identical response.
    ScriptedServer server(http_reply("200 OK", c.headers, c.body));
    EXPECT_EQ(fetch_page(server.base() + "/page"), c.expected);
    // The body of the request routine itself is never converted.
    const Bytes raw = http_request(server.base() + "/page");
    // Compares with the exact body sent, so http_request must neither convert nor strip anything,
    // not even a byte order mark.
    EXPECT_EQ(std::string(raw.begin(), raw.end()), c.body);
}

// Expected outputs for converted pages come from utf8_to_gbk itself, so these cases check when
// conversion happens rather than the converter's table.
const std::string kGbkTitle = utf8_to_gbk(kUtf8Title);
const std::string kMetaHttpEquiv =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";

// The first six cases declare UTF-8 (header, quoted or dash-less name, meta tag, http-equiv, byte
// order mark) and expect conversion; ASCII around the title, such as the meta tag, comes out
// unchanged, while the mark itself is dropped. The rest declare a GB charset, nothing, or UTF-8
// only where it must not count (after a GBK header, after 3000 bytes, outside a meta tag) and
// expect the body back untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageCharset,
    ::testing::Values(
        CharsetCase{"content_type_utf8", {"Content-Type: text/html; charset=utf-8"}, kUtf8Title, kGbkTitle},
        CharsetCase{
            "content_type_quoted_utf8", {"Content-Type: text/html;charset=\"UTF8\""}, kUtf8Title, kGbkTitle},
        CharsetCase{"meta_charset",
                    {"Content-Type: text/html"},
                    "<meta charset=\"utf-8\">" + kUtf8Title,
                    "<meta charset=\"utf-8\">" + kGbkTitle},
        CharsetCase{"meta_http_equiv", {}, kMetaHttpEquiv + kUtf8Title, kMetaHttpEquiv + kGbkTitle},
        CharsetCase{"byte_order_mark", {}, "\xEF\xBB\xBF" + kUtf8Title, kGbkTitle},
        CharsetCase{"character_outside_gbk_becomes_question_mark",
                    {"Content-Type: text/html; charset=utf-8"},
                    "a\xF0\x9F\x98\x80z",
                    "a?z"},
        CharsetCase{"gbk_declared", {"Content-Type: text/html; charset=GBK"}, kGbkTitle, kGbkTitle},
        CharsetCase{
            "gb2312_meta", {}, "<meta charset=gb2312>" + kGbkTitle, "<meta charset=gb2312>" + kGbkTitle},
        CharsetCase{"gb18030_declared", {"Content-Type: text/html; charset=gb18030"}, kGbkTitle, kGbkTitle},
        CharsetCase{"nothing_declared", {"Content-Type: text/html"}, kGbkTitle, kGbkTitle},
        CharsetCase{"header_wins_over_meta",
                    {"Content-Type: text/html; charset=gbk"},
                    "<meta charset=\"utf-8\">" + kGbkTitle,
                    "<meta charset=\"utf-8\">" + kGbkTitle},
        CharsetCase{"meta_far_from_the_start_ignored",
                    {},
                    std::string(3000, ' ') + "<meta charset=\"utf-8\">" + kGbkTitle,
                    std::string(3000, ' ') + "<meta charset=\"utf-8\">" + kGbkTitle},
        CharsetCase{"charset_word_outside_a_meta_ignored",
                    {},
                    "<p>charset=utf-8</p>" + kGbkTitle,
                    "<p>charset=utf-8</p>" + kGbkTitle}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero byte in a UTF-8 page ends the text: "rest" after it is dropped and only the converted
// title remains.
TEST(PageCharsetZero, Utf8PageStopsAtItsZeroByte)
{
    ScriptedServer server(http_reply("200 OK", {"Content-Type: text/html; charset=utf-8"},
                                     kUtf8Title + std::string(1, '\0') + "rest"));
    EXPECT_EQ(fetch_page(server.base() + "/page"), kGbkTitle);
}

} // namespace
} // namespace qv
