/*
 * Checks fill_post_text, which swaps each {name} in a GBK template for the value of the field with
 * exactly that name and leaves every other brace as it is. Templates are written in UTF-8, turned
 * into GBK for the call, and the result is turned back, so a mismatch reads as text. One fixed set
 * of fields serves every row. A separate test feeds raw GBK bytes to show that brace bytes inside
 * two-byte characters do not count.
 */
#include "common/gbk.h"
#include "coupon/post_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::coupon {
namespace {

struct FillCase
{
    const char* name;
    std::string templ; // UTF-8 here, GBK to the code
    std::string expected;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

// The link value holds {2} to show that filled values are not scanned again, the review holds a
// line break, and 空 has an empty value.
std::vector<PostField> product_fields()
{
    const auto field = [](const char* name, const char* value) {
        return PostField{utf8_to_gbk(name), utf8_to_gbk(value)};
    };
    return {field("标题", "保温杯 500ml"), field("店铺", "好店"),
            field("现价", "59.90"),        field("领券价格", "20"),
            field("用券价格", "39.90"),    field("推广链接", "https://s.tb.cn/h.abc?x=1&y={2}"),
            field("评语", "很好用\n推荐"), field("空", "")};
}

class FillPostText : public ::testing::TestWithParam<FillCase>
{
};

TEST_P(FillPostText, FillsKnownPlaceholdersOnly)
{
    const FillCase& c = GetParam();
    EXPECT_EQ(gbk_to_utf8(fill_post_text(utf8_to_gbk(c.templ), product_fields())), c.expected);
}

// In {{现价}} the first brace stays as text and the second opens the placeholder, which gives
// {59.90}.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillPostText,
    ::testing::Values(
        FillCase{"every_placeholder", "{标题}|{店铺}|{现价}|{领券价格}|{用券价格}|{推广链接}|{评语}",
                 "保温杯 500ml|好店|59.90|20|39.90|https://s.tb.cn/h.abc?x=1&y={2}|很好用\n推荐"},
        FillCase{"repeated_placeholder", "{现价}元，原价{现价}元，{现价}", "59.90元，原价59.90元，59.90"},
        FillCase{"unknown_placeholder_stays", "【{品牌}】{标题}", "【{品牌}】保温杯 500ml"},
        FillCase{"empty_braces_stay", "{}{标题}", "{}保温杯 500ml"},
        FillCase{"unclosed_brace_stays", "价{现价", "价{现价"},
        FillCase{"lone_closing_brace_stays", "}{现价}}", "}59.90}"},
        FillCase{"brace_before_a_placeholder", "{{现价}}", "{59.90}"},
        FillCase{"values_are_not_filled_again", "{推广链接}", "https://s.tb.cn/h.abc?x=1&y={2}"},
        FillCase{"empty_value", "[{空}]", "[]"}, FillCase{"no_placeholders", "今日推荐", "今日推荐"},
        FillCase{"empty_template", "", ""},
        FillCase{"placeholder_name_is_exact", "{ 标题}{标题 }{标 题}", "{ 标题}{标题 }{标 题}"},
        FillCase{"default_template",
                 "【商品】{标题}\n【原价】{现价}元 【券后价】{用券价格}元\n【领券】{推广链接}",
                 "【商品】保温杯 500ml\n【原价】59.90元 "
                 "【券后价】39.90元\n【领券】https://s.tb.cn/h.abc?x=1&y={2}"}),
    [](const auto& info) { return std::string(info.param.name); });

// GBK's second byte may be 0x7B or 0x7D, the bytes of '{' and '}': inside a two-byte
// character they are no braces.
TEST(FillPostTextGbk, BraceBytesInsideACharacterAreNoBraces)
{
    const std::vector<PostField> fields = product_fields();
    // 0x81 0x7B is one character, so 现价} after it has no opening brace and nothing changes.
    const GbkText open_inside = "\x81\x7B" + utf8_to_gbk("现价}");
    EXPECT_EQ(fill_post_text(open_inside, fields), open_inside);
    const GbkText close_inside = utf8_to_gbk("{现价") + "\x81\x7D" + utf8_to_gbk("}");
    EXPECT_EQ(fill_post_text(close_inside, fields), close_inside);
    // Only the real placeholder between the two characters is filled, and both characters come
    // through whole.
    const GbkText around = "\x81\x7D" + utf8_to_gbk("{现价}") + "\x81\x7B";
    EXPECT_EQ(fill_post_text(around, fields), "\x81\x7D" + utf8_to_gbk("59.90") + "\x81\x7B");
}

TEST(FillPostTextGbk, TheDefaultTemplateNamesTheLinkAndThePrices)
{
    const std::string text = gbk_to_utf8(default_post_template());
    EXPECT_EQ(text, "【商品】{标题}\n【原价】{现价}元 【券后价】{用券价格}元\n【领券】{推广链接}");
}

} // namespace
} // namespace qv::coupon
