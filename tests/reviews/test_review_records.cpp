/*
 * Tests that review data from the site's list page becomes ReviewRecords, and that filter_reviews
 * picks texts and photos from them. Pages are built either from small JSON builders (comment,
 * page) or from a sample file under the support folder. parse_review_records is fed both GBK bytes
 * and a PageSource read from UTF-8. The filter tests share one fixed list of five records and a
 * SeenReviews set that carries between calls. Table tests name each case by its name field, so a
 * failure reports which page or option broke.
 */
#include "reviews/review_records.h"

#include "common/files.h"
#include "common/gbk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

using qv::GbkText;
using qv::utf8_to_gbk;
using namespace qv::reviews;
using Items = std::vector<GbkText>;

// Expected texts go through the same UTF-8 to GBK conversion as the page, so comparisons are byte
// for byte in GBK.
GbkText gbk(const char* utf8)
{
    return utf8_to_gbk(utf8);
}

// One comment of the review data, as the site writes it.
std::string comment(const char* content_utf8, const std::vector<int>& photos = {},
                    const char* follow_up_utf8 = nullptr, const std::vector<int>& follow_up_photos = {})
{
    // Each photo k becomes an object with a thumbnail and a "//h/rate/k_400x400.jpg" url; for k =
    // 3 the parser is expected to yield "h/rate/3", with the leading "//" and the size suffix
    // removed.
    auto photo_list = [](const std::vector<int>& ks) {
        std::string list = "[";
        for (int k : ks) {
            // The list starts as "[", so a size above 1 means a photo is already in it; this puts
            // a comma before every photo but the first.
            list += (list.size() > 1 ? "," : "") + std::string("{\"receiveId\":0,\"thumbnail\":\"//h/rate/") +
                    std::to_string(k) + "_40x40.jpg\",\"url\":\"//h/rate/" + std::to_string(k) +
                    "_400x400.jpg\"}";
        }
        return list + "]";
    };
    // The content is GBK-encoded before it goes in, so the whole built page is GBK bytes, as the
    // parser reads them.
    std::string c = "{\"auction\":{\"aucNumId\":\"1\",\"sku\":\"L\"},\"content\":\"" + gbk(content_utf8) +
                    "\",\"rateId\":7,\"date\":\"2024\",\"photos\":" + photo_list(photos);
    // The "append" member, the follow-up, is written only when a follow-up text is given; its
    // photos come after the review's own in the expected records.
    if (follow_up_utf8) {
        c += ",\"append\":{\"content\":\"" + gbk(follow_up_utf8) +
             "\",\"dayAfterConfirm\":7,\"photos\":" + photo_list(follow_up_photos) + "}";
    }
    return c + ",\"user\":{\"nick\":\"a***b\"}}";
}

// Joins the comments with commas inside the response object, wrapped in parentheses; the extra
// members (qnaDisabled, maxPage, tags) are ones the parser must step over.
std::string page(const std::vector<std::string>& comments)
{
    std::string list;
    for (const std::string& c : comments) {
        list += (list.empty() ? "" : ",") + c;
    }
    return "({\"qnaDisabled\":true,\"maxPage\":3,\"comments\":[" + list + "],\"tags\":{}})";
}

std::filesystem::path support_dir()
{
    // A set, non-empty QUORVIX_TEST_SUPPORT wins; an empty one counts as unset and the built-in
    // folder is used.
    if (const char* env = std::getenv("QUORVIX_TEST_SUPPORT"); env && *env) {
        return env;
    }
    return QUORVIX_TEST_SUPPORT_DIR;
}

TEST(ReviewRecords, SampleSitePageGivesEveryReviewWithItsPhotos)
{
    // The sample file is UTF-8 and is converted to GBK, so the test runs the same GBK path as the
    // table cases.
    std::ifstream file(support_dir() / "shop_site" / "review_list.txt", std::ios::binary);
    const std::string utf8((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An unreadable or missing file fails here rather than as a confusing record count.
    ASSERT_FALSE(utf8.empty());
    const std::vector<ReviewRecord> records = parse_review_records(utf8_to_gbk(utf8));
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].text, gbk("质量很好，面料柔软透气，尺码标准，穿着很舒服"));
    // The sample file's urls carry a "{{photo_host}}" placeholder, which stays in the address.
    EXPECT_EQ(records[0].photos, (Items{"{{photo_host}}/rate/1", "{{photo_host}}/rate/2"}));
    EXPECT_TRUE(records[1].photos.empty());
    EXPECT_EQ(records[2].text, gbk("此用户没有填写评价。"));
    EXPECT_EQ(records[4].photos, (Items{"{{photo_host}}/rate/5"}));
    // The photos are the ones the marker cut finds, in the same form.
    const Items cut = photo_addresses(utf8_to_gbk(utf8), extraction_markers());
    Items all;
    for (const ReviewRecord& r : records) {
        all.insert(all.end(), r.photos.begin(), r.photos.end());
    }
    EXPECT_EQ(all, cut);
}

// One parse case: the GBK page text and the exact records it must give, compared whole.
struct ParseCase
{
    const char* name;
    GbkText source;
    std::vector<ReviewRecord> expected;
};

// Lets gtest print a failing case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << c.name;
}

class ParseTable : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTable, Records)
{
    // Every record field is compared at once, so an extra, missing or reordered record fails.
    EXPECT_EQ(parse_review_records(GetParam().source), GetParam().expected);
}

// Any malformed member, cut-off data, nesting of 70 brackets or a blocking response gives no
// records at all, not a partial list. HTML entities are decoded when the page comes wrapped in pre
// tags. The lambda turns each case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Pages, ParseTable,
    testing::Values(
        ParseCase{"follow_up_with_its_photos",
                  page({comment("很好用", {1}, "用了一个月还是很好", {2, 3})}),
                  {{gbk("很好用"), gbk("用了一个月还是很好"), {"h/rate/1", "h/rate/2", "h/rate/3"}}}},
        ParseCase{"json_escapes_decoded",
                  page({comment("说\\\"好\\\"\\u4e2d\\\\n")}),
                  {{gbk("说\"好\"中\\n"), {}, {}}}},
        // 乗 is 81 5C and 亇 81 7D in GBK: their second bytes are "\" and "}".
        ParseCase{"gbk_second_bytes_that_look_like_json",
                  page({comment("乗亇", {4})}),
                  {{gbk("乗亇"), {}, {"h/rate/4"}}}},
        ParseCase{"browser_entities_decoded",
                  "<pre>" + page({comment("A&amp;B &lt;3")}) + "</pre>",
                  {{"A&B <3", {}, {}}}},
        ParseCase{
            "blocking_response_is_not_review_data", "{\"rgv587_flag\":\"sm\",\"url\":\"https://x/\"}", {}},
        ParseCase{"cut_off_data_gives_nothing", page({comment("好")}).substr(0, 60), {}},
        ParseCase{"empty_list", page({}), {}},
        // What a record does not need is stepped over, however it is shaped; a name given
        // twice counts as its later member; photos of the review come before those of its
        // follow-up whatever order the members have.
        ParseCase{"unneeded_members_of_any_shape",
                  "{\"comments\":[[],[[1,2],{}],7,\"x\",{\"rateId\":[{\"a\":[[]]}],\"content\":\"ok\","
                  "\"user\":{\"nick\":\"n\",\"tags\":[true,null]}}]}",
                  {{"ok", {}, {}}}},
        ParseCase{"later_member_of_a_name_counts",
                  "{\"comments\":[{\"content\":\"first\",\"content\":\"second\","
                  "\"photos\":[{\"url\":\"//h/a\"}],\"photos\":[{\"url\":\"//h/b\",\"url\":\"//h/c\"}]}]}",
                  {{"second", {}, {"h/c"}}}},
        ParseCase{"content_that_is_no_string_makes_no_record",
                  "{\"comments\":[{\"content\":\"a\",\"content\":3},{\"content\":{\"x\":1}},"
                  "{\"content\":\"b\"}]}",
                  {{"b", {}, {}}}},
        ParseCase{
            "follow_up_members_in_any_order",
            "{\"comments\":[{\"append\":{\"photos\":[{\"url\":\"//h/2\"}],\"content\":\"later\"},"
            "\"photos\":[{\"url\":\"//h/1\"},{\"thumb\":\"//h/x\"},{\"url\":\"\"}],\"content\":\"c\"}]}",
            {{"c", "later", {"h/1", "h/2"}}}},
        ParseCase{"append_that_is_no_object_gives_no_follow_up",
                  "{\"comments\":[{\"content\":\"c\",\"append\":{\"content\":\"x\"},\"append\":[1]}]}",
                  {{"c", {}, {}}}},
        ParseCase{"malformed_member_anywhere_gives_nothing",
                  "{\"comments\":[{\"content\":\"c\"},{\"user\":{\"a\" 1}}]}",
                  {}},
        ParseCase{"nesting_past_the_limit_gives_nothing",
                  "{\"comments\":[{\"content\":\"c\",\"deep\":" + std::string(70, '[') +
                      std::string(70, ']') + "}]}",
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Filtering

struct FilterCase
{
    // Used as the test name.
    const char* name;
    ReviewFilter filter;
    // Texts put into SeenReviews before filtering, as if kept on an earlier page.
    Items seen_before;
    // The review texts expected in selection.kept, in page order.
    Items kept;
    // Each kept text followed by kBlank, including the last one.
    GbkText collection_text;
    // Photos of the kept records only, in record order.
    Items photos;
};

std::ostream& operator<<(std::ostream& os, const FilterCase& c)
{
    return os << c.name;
}

const std::vector<ReviewRecord>& sample_records()
{
    // A function-local static, built once and shared by every filter test. It holds a placeholder
    // text that no option keeps, two identical "好评" texts of which only the second has a photo,
    // and one record with a follow-up.
    static const std::vector<ReviewRecord> records = {
        {gbk("第一条评论，质量很好，做工也很精细"), gbk("追加：还是很好"), {"h/1"}},
        {gbk("好评"), {}, {}},
        {gbk("此用户没有填写评价。"), {}, {}},
        {gbk("好评"), {}, {"h/2"}},
        {gbk("第三条"), {}, {}},
    };
    return records;
}

class FilterTable : public testing::TestWithParam<FilterCase>
{
};

TEST_P(FilterTable, KeepsWhatTheOptionsAskFor)
{
    const FilterCase& c = GetParam();
    // Each case starts from its own set, so no state leaks between cases.
    SeenReviews seen(c.seen_before.begin(), c.seen_before.end());
    // The third argument is false, so short reviews are not split off to the editing box here; see
    // ShortReviewsGoToTheEditingBoxWhenAsked.
    const FilteredPage page = filter_reviews(sample_records(), c.filter, false, seen);
    EXPECT_EQ(page.selection.kept, c.kept);
    EXPECT_EQ(page.selection.collection_text, c.collection_text);
    EXPECT_EQ(page.photos, c.photos);
}

ReviewFilter filter(bool follow_ups, bool photos_only, bool no_repeats)
{
    // Argument order follows ReviewFilter's members: follow-ups, photos only, no repeats.
    return ReviewFilter{follow_ups, photos_only, no_repeats};
}

// The separator written after every kept review in collection_text; reviews_in_collection splits
// the box on it.
const GbkText kBlank = "\r\n\r\n";

// With no repeats and "第三条" seen before, the second "好评" is a repeat on the page, so its photo h/2
// is dropped with it. Photos only keeps the two records with photos. With follow-ups, a follow-up
// sits on its own line after "追评：".
INSTANTIATE_TEST_SUITE_P(
    Options, FilterTable,
    testing::Values(FilterCase{"nothing_asked_keeps_all_but_the_placeholder",
                               filter(false, false, false),
                               {},
                               {gbk("第一条评论，质量很好，做工也很精细"), gbk("好评"), gbk("好评"),
                                gbk("第三条")},
                               gbk("第一条评论，质量很好，做工也很精细") + kBlank + gbk("好评") + kBlank +
                                   gbk("好评") + kBlank + gbk("第三条") + kBlank,
                               {"h/1", "h/2"}},
                    FilterCase{"follow_up_on_its_own_line",
                               filter(true, true, false),
                               {},
                               {gbk("第一条评论，质量很好，做工也很精细"), gbk("好评")},
                               gbk("第一条评论，质量很好，做工也很精细\r\n追评：追加：还是很好") + kBlank +
                                   gbk("好评") + kBlank,
                               {"h/1", "h/2"}},
                    FilterCase{"photos_only",
                               filter(false, true, false),
                               {},
                               {gbk("第一条评论，质量很好，做工也很精细"), gbk("好评")},
                               gbk("第一条评论，质量很好，做工也很精细") + kBlank + gbk("好评") + kBlank,
                               {"h/1", "h/2"}},
                    FilterCase{"repeats_on_the_page_and_before_left_out",
                               filter(false, false, true),
                               {gbk("第三条")},
                               {gbk("第一条评论，质量很好，做工也很精细"), gbk("好评")},
                               gbk("第一条评论，质量很好，做工也很精细") + kBlank + gbk("好评") + kBlank,
                               {"h/1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterReviews, NoRepeatsRemembersWhatItKept)
{
    SeenReviews seen;
    // no_repeats adds every text it keeps to seen: all three distinct non-placeholder texts.
    filter_reviews(sample_records(), filter(false, false, true), false, seen);
    EXPECT_EQ(seen, (SeenReviews{gbk("第一条评论，质量很好，做工也很精细"), gbk("好评"), gbk("第三条")}));
    // The next page of the same list brings nothing new.
    const FilteredPage again = filter_reviews(sample_records(), filter(false, false, true), false, seen);
    // Both the page's kept list and the selection text are empty once every text is in seen.
    EXPECT_TRUE(again.kept.empty());
    EXPECT_TRUE(again.selection.collection_text.empty());
}

// 去除重复评论 compares with what cjpl already holds, from earlier collections too.
TEST(FilterReviews, ReviewsAlreadyInTheCollectionBoxAreRepeats)
{
    const GbkText box = gbk("好评\r\n\r\n第一条\r\n追评：再评\r\n\r\n多\n行\r\n\r\n");
    // The box is split on blank-line blocks, and a "\r\n追评：" line is cut off, so only the review
    // text counts. A bare "\n" inside a review does not split it.
    const Items inBox = reviews_in_collection(box);
    EXPECT_EQ(inBox, (Items{gbk("好评"), gbk("第一条"), gbk("多\n行")}));
    SeenReviews seen(inBox.begin(), inBox.end());
    const std::vector<ReviewRecord> page = {
        {gbk("第一条"), gbk("另一条追评"), {}}, {gbk("多\r\n行"), {}, {}}, {gbk("新的"), {}, {}}};
    const FilteredPage kept = filter_reviews(page, filter(false, false, true), false, seen);
    EXPECT_EQ(kept.selection.kept, (Items{gbk("新的")}));
}

TEST(FilterReviews, ShortReviewsGoToTheEditingBoxWhenAsked)
{
    SeenReviews seen;
    // Passing true as the third argument collects short reviews apart from the others.
    const FilteredPage page = filter_reviews(sample_records(), filter(false, false, false), true, seen);
    // The placeholder is left out and the long first review is not short; the two equal texts are
    // both listed because no_repeats is off.
    EXPECT_EQ(page.selection.short_ones, (Items{gbk("好评"), gbk("好评"), gbk("第三条")}));
    // The editing text joins the short ones with no separator.
    EXPECT_EQ(page.selection.editing_text, gbk("好评好评第三条"));
}

} // namespace

namespace {

// The page as the browser hands it over keeps every character in the Unicode texts: an
// emoji, one outside GBK (𠮷), and an emoji spelled as a JSON surrogate pair. The GBK
// texts for the boxes have "?" where GBK has no character.
// Review data made of little else than empty lists: what is stepped over does not hide
// the record after it.
TEST(ReviewRecords, WideDataOfEmptyListsIsSteppedOver)
{
    std::string data = "{\"comments\":[";
    // 300000 siblings of nested empty lists come before the one real record; all of them must be
    // stepped over without losing it.
    for (int i = 0; i < 300000; ++i) {
        data += "[[],[]],";
    }
    data += "{\"content\":\"end\",\"photos\":[{\"url\":\"//h/9_400x400.jpg\"}]}]}";
    const std::vector<ReviewRecord> records = parse_review_records(data);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].text, "end");
    // The url loses "//" and "_400x400.jpg", as in the built pages.
    EXPECT_EQ(records[0].photos, (std::vector<GbkText>{"h/9"}));
}

TEST(ReviewRecords, UnicodePageKeepsEveryCharacter)
{
    // Read from UTF-8, the page keeps characters that GBK lacks in the Unicode fields.
    const PageSource page = PageSource::from_utf8(
        "<pre>({\"qnaDisabled\":true,\"comments\":["
        "{\"content\":\"好看😀𠮷\",\"rateId\":1,\"photos\":[{\"url\":\"//h/rate/1_400x400.jpg\"}],"
        "\"append\":{\"content\":\"追加👍\"}},"
        "{\"content\":\"转义\\ud83d\\ude00与\\u4e2d\",\"rateId\":2},"
        "{\"content\":\"半个\\ud83d字\",\"rateId\":3}]})</pre>");
    const std::vector<ReviewRecord> records = parse_review_records(page);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text_unicode, "好看😀𠮷");
    EXPECT_EQ(records[0].unicode_text(), "好看😀𠮷");
    EXPECT_EQ(records[0].follow_up_unicode, "追加👍");
    // 😀 and 𠮷 each become one "?" in the GBK text; the Chinese characters survive.
    EXPECT_EQ(records[0].text, gbk("好看??"));
    EXPECT_EQ(records[0].follow_up, gbk("追加?"));
    EXPECT_EQ(records[0].photos, (Items{"h/rate/1"}));
    EXPECT_EQ(records[1].text_unicode, "转义😀与中");
    EXPECT_EQ(records[1].text, gbk("转义?与中"));
    // A lone surrogate half is no character.
    EXPECT_EQ(records[2].text_unicode, "半个?字");
}

// The same page read as GBK text gives the same GBK texts.
TEST(ReviewRecords, UnicodeAndGbkReadingsAgreeOnGbkTexts)
{
    const std::string utf8 =
        "({\"comments\":[{\"content\":\"乗亇\\\"好\\\"\",\"append\":{\"content\":\"再\"}}]})";
    // The same bytes go through both entry points: PageSource from UTF-8 and GBK as a string_view.
    const std::vector<ReviewRecord> from_unicode = parse_review_records(PageSource::from_utf8(utf8));
    const std::vector<ReviewRecord> from_gbk = parse_review_records(std::string_view(utf8_to_gbk(utf8)));
    ASSERT_EQ(from_unicode.size(), 1u);
    ASSERT_EQ(from_gbk.size(), 1u);
    EXPECT_EQ(from_unicode[0].text, from_gbk[0].text);
    EXPECT_EQ(from_unicode[0].follow_up, from_gbk[0].follow_up);
    EXPECT_EQ(from_unicode[0].text_unicode, "乗亇\"好\"");
    // All characters here exist in GBK, so unicode_text() rebuilt from the GBK reading matches the
    // text kept from the Unicode reading.
    EXPECT_EQ(from_gbk[0].unicode_text(), "乗亇\"好\"");
}

} // namespace

namespace {

// A broken surrogate pair costs only its own half: the character after it, a whole pair
// after it, the record and the page stay.
struct EscapeCase
{
    const char* name;
    // Inserted between 前 and 后 in the first record's content.
    const char* escaped; // the content as the JSON spells it
    // UTF-8 expected between 前 and 后; "?" for each broken piece.
    const char* unicode; // what the record keeps
};

// gtest prints a failing case by its name through this overload.
void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenEscapes : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(BrokenEscapes, CostOnlyThemselves)
{
    // A second record follows the broken one, to show that the escape costs neither the record nor
    // the page.
    const std::string data = std::string("({\"comments\":[{\"content\":\"前") + GetParam().escaped +
                             "后\",\"rateId\":1},{\"content\":\"下一条\",\"rateId\":2}]})";
    // Both readings must give the same GBK texts for every case.
    for (const bool unicode : {true, false}) {
        SCOPED_TRACE(unicode ? "page read as Unicode" : "page read as GBK");
        const std::vector<ReviewRecord> records =
            unicode ? parse_review_records(PageSource::from_utf8(data))
                    : parse_review_records(std::string_view(utf8_to_gbk(data)));
        ASSERT_EQ(records.size(), 2u);
        const std::string expected = std::string("前") + GetParam().unicode + "后";
        // GBK has "?" for an emoji.
        EXPECT_EQ(records[0].text, utf8_to_gbk(expected));
        // The GBK reading has no Unicode text to compare, since GBK lost the emoji.
        if (unicode) {
            EXPECT_EQ(records[0].unicode_text(), expected);
        }
        EXPECT_EQ(records[1].text, gbk("下一条"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Surrogates, BrokenEscapes,
    ::testing::Values(EscapeCase{"high_half_then_letter", "\\ud83d\\u0041", "?A"},
                      EscapeCase{"high_half_then_whole_pair", "\\ud83d\\ud83d\\ude00", "?😀"},
                      EscapeCase{"high_half_then_bad_escape", "\\ud83d\\uZZZZ", "??ZZZZ"},
                      EscapeCase{"low_half_alone", "\\ude00x", "?x"},
                      EscapeCase{"bad_escape_alone", "\\u12G4", "?12G4"},
                      EscapeCase{"escape_cut_by_the_quote", "\\u12", "?12"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
