/*
 * Tests the review extraction functions with GoogleTest, mostly through parameter tables whose
 * case name is also the test name. collect_between is checked for marker search, length limits,
 * decorations, start positions and GBK character boundaries. select_reviews is checked on JSONP
 * review data built by the local review_data, which puts a trailing comma after every comment.
 * Other tests cover the blocking-response check, how photo addresses are read and limited to the
 * picture servers, photo paths, and the fallback text. A last table makes sure every text an
 * extraction leaves behind ends in a blank line, so the next review starts its own paragraph.
 */
#include "common/context.h"
#include "reviews/extraction.h"

#include "common/folders.h"
#include "common/gbk.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using qv::GbkText;
using qv::SiteHosts;
using qv::utf8_to_gbk;
using namespace qv::reviews;
using Items = std::vector<GbkText>;

// ---------------------------------------------------------------------------------------
// collect_between

struct CollectCase
{
    // Used as the gtest parameter name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    GbkText text;
    GbkText start;
    GbkText end;
    CollectOptions options;
    Items expected;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const CollectCase& c)
{
    return os << c.name;
}

// Starts from default CollectOptions and applies the lambda, so each case shows only the options
// it changes.
CollectOptions with(auto change)
{
    CollectOptions options;
    change(options);
    return options;
}

class CollectBetweenTable : public testing::TestWithParam<CollectCase>
{
};

TEST_P(CollectBetweenTable, Items)
{
    const CollectCase& c = GetParam();
    // The list starts with a left-over item that no expected list contains, so collect_between
    // must replace the list, not append to it.
    Items items{"left over from before"};
    const long count = collect_between(c.text, c.start, c.end, items, c.options);
    EXPECT_EQ(items, c.expected);
    // The returned count is the number of items in the new list.
    EXPECT_EQ(count, static_cast<long>(c.expected.size()));
}

// Traced examples: in "[a[b]c]" the first item runs from the first "[" to the first "]", giving
// "a[b", and the next search starts just after that first "[", giving "b". The start position
// counts from 1, so 5 in "x<a>1</a><a>2</a>" falls on the "1", past the first "<a>". The \x81
// bytes join the following "[" or "]" into one character, so only "[z]" counts.
INSTANTIATE_TEST_SUITE_P(
    Options, CollectBetweenTable,
    testing::Values(
        CollectCase{"in_order", "<a>1</a> <a>22</a> <a></a>", "<a>", "</a>", {}, {"1", "22", ""}},
        CollectCase{"next_search_starts_inside_the_item", "[a[b]c]", "[", "]", {}, {"a[b", "b"}},
        CollectCase{"start_without_end_stops", "<a>1</a><a>2", "<a>", "</a>", {}, {"1"}},
        CollectCase{"no_start_marker", "plain text", "<a>", "</a>", {}, {}},
        CollectCase{"empty_text", "", "<a>", "</a>", {}, {}},
        CollectCase{"empty_start_marker_finds_nothing", "abc", "", "c", {}, {}},
        CollectCase{"case_sensitive_by_default", "<A>1</A><a>2</a>", "<a>", "</a>", {}, {"2"}},
        CollectCase{"ignore_case",
                    "<A>1</a><a>2</A>",
                    "<a>",
                    "</a>",
                    with([](CollectOptions& o) { o.ignore_case = true; }),
                    {"1", "2"}},
        CollectCase{"maximum_length_keeps_shorter_items",
                    "<a>ab</a><a>abc</a><a>abcd</a>",
                    "<a>",
                    "</a>",
                    with([](CollectOptions& o) { o.max_length = 4; }),
                    {"ab", "abc"}},
        CollectCase{"maximum_length_counts_the_decorations",
                    "<a>ab</a><a>abc</a>",
                    "<a>",
                    "</a>",
                    with([](CollectOptions& o) {
                        // An item is kept only while it is shorter than max_length, and the prefix
                        // counts: "pab" (3 bytes) stays, "pabc" (4 bytes) goes.
                        o.max_length = 4;
                        o.prefix = "p";
                    }),
                    {"pab"}},
        CollectCase{"decorations_in_their_order",
                    "<a>x</a>",
                    "<a>",
                    "</a>",
                    with([](CollectOptions& o) {
                        // The order of the decorations is start marker, prefix, item, suffix, end
                        // marker.
                        o.prefix = "(";
                        o.suffix = ")";
                        o.add_start_marker = true;
                        o.add_end_marker = true;
                    }),
                    {"<a>(x)</a>"}},
        CollectCase{"start_position_skips_earlier_items",
                    "x<a>1</a><a>2</a>",
                    "<a>",
                    "</a>",
                    with([](CollectOptions& o) { o.start_position = 5; }),
                    {"2"}},
        CollectCase{"start_position_one_is_the_beginning",
                    "<a>1</a>",
                    "<a>",
                    "</a>",
                    with([](CollectOptions& o) { o.start_position = 1; }),
                    {"1"}},
        CollectCase{"start_position_beyond_the_end",
                    "<a>1</a>",
                    "<a>",
                    "</a>",
                    with([](CollectOptions& o) { o.start_position = 100; }),
                    {}},
        // 0x81 0x5B is one GBK character whose second byte is "[".
        CollectCase{"markers_match_only_at_character_boundaries", "\x81[x]\x81]y[z]", "[", "]", {}, {"z"}},
        CollectCase{
            "gbk_items", "<a>" + utf8_to_gbk("好评") + "</a>", "<a>", "</a>", {}, {utf8_to_gbk("好评")}}),
    [](const testing::TestParamInfo<CollectCase>& info) { return std::string(info.param.name); });

// An item over the length limit is skipped and the cut goes on after it.
TEST(CollectBetween, SkipsAnItemOverTheLimitAndGoesOn)
{
    // With a limit of 2, "2222" is left out and the search goes on after it. The trailing "<a>"
    // has no end and adds nothing.
    Items items;
    collect_between("<a>1</a><a>2222</a><a>3</a><a>", "<a>", "</a>", items,
                    with([](CollectOptions& o) { o.max_length = 2; }));
    EXPECT_EQ(items, (Items{"1", "3"}));
}

// ---------------------------------------------------------------------------------------
// Reviews

GbkText review(const GbkText& text)
{
    // One comment object with a trailing comma, as the site sends each one.
    return "{\"content\":\"" + text + "\",\"rateId\":1,\"x\":2},";
}
GbkText review_data(const Items& reviews)
{
    // Wraps the comments in a JSONP call in the form that extraction_markers expects.
    GbkText data = "jsonp_reviews({\"qnaDisabled\":true,\"comments\":[";
    for (const GbkText& r : reviews) {
        data += review(r);
    }
    return data + "]})";
}

// Two GBK characters, 4 bytes; the table test asserts this size.
const GbkText kFourBytes = utf8_to_gbk("好评");
// The placeholder for a buyer who wrote nothing; it appears in neither text.
const GbkText kNoReview = utf8_to_gbk("此用户没有填写评价。");
const GbkText k29 = utf8_to_gbk("质量很好，做工精细，物流很快") + "!"; // 14 characters + 1 byte
const GbkText k30 = utf8_to_gbk("质量很好，做工精细，物流非常快");     // 15 characters

// collection is the expected cjpl text, with each kept review followed by a blank line. editing is
// the short reviews joined with no separator, and only when copy_short is set.
struct ReviewCase
{
    const char* name;
    Items reviews;
    bool copy_short;
    GbkText collection;
    GbkText editing;
};

std::ostream& operator<<(std::ostream& os, const ReviewCase& c)
{
    return os << c.name;
}

class ReviewTable : public testing::TestWithParam<ReviewCase>
{
};

TEST_P(ReviewTable, CollectionAndEditingTexts)
{
    // The table's expectations depend on these byte counts, since the short limit lies between 29
    // and 30 bytes.
    ASSERT_EQ(kFourBytes.size(), 4u);
    ASSERT_EQ(k29.size(), 29u);
    ASSERT_EQ(k30.size(), 30u);
    const ReviewCase& c = GetParam();
    const ReviewSelection s = select_reviews(review_data(c.reviews), extraction_markers(), c.copy_short);
    EXPECT_EQ(s.collection_text, c.collection);
    EXPECT_EQ(s.editing_text, c.editing);
}

// With copy_short set, the 29-byte and 4-byte reviews are joined into the editing text while the
// 30-byte one is not. A text holding the escaped status…date sequence is left out, while a plain
// "statusdate" text is kept.
INSTANTIATE_TEST_SUITE_P(
    Reviews, ReviewTable,
    testing::Values(ReviewCase{"short_review_and_empty_placeholder_unticked",
                               {kFourBytes, kNoReview},
                               false,
                               kFourBytes + "\r\n\r\n",
                               ""},
                    ReviewCase{"short_review_and_empty_placeholder_ticked",
                               {kFourBytes, kNoReview},
                               true,
                               kFourBytes + "\r\n\r\n",
                               kFourBytes},
                    ReviewCase{"29_bytes_is_short_30_is_not",
                               {k29, k30, kFourBytes},
                               true,
                               k29 + "\r\n\r\n" + k30 + "\r\n\r\n" + kFourBytes + "\r\n\r\n",
                               k29 + kFourBytes},
                    ReviewCase{"status_then_date_with_text_between_is_skipped",
                               {"status\\\":1,\\\"date", "statusdate ok", "a date before status"},
                               false,
                               "statusdate ok\r\n\r\na date before status\r\n\r\n",
                               ""},
                    ReviewCase{"other_placeholder_middles_are_kept",
                               {utf8_to_gbk("此用户没有发表评价。")},
                               false,
                               utf8_to_gbk("此用户没有发表评价。") + "\r\n\r\n",
                               ""},
                    ReviewCase{"broken_json_escapes_pass_as_they_are",
                               {"bad \\u12", "ends in \\"},
                               false,
                               "bad \\u12\r\n\r\nends in \\\r\n\r\n",
                               ""},
                    ReviewCase{"no_reviews", {}, true, "", ""}),
    [](const testing::TestParamInfo<ReviewCase>& info) { return std::string(info.param.name); });

TEST(Reviews, KeptAndShortListsFollowTheTexts)
{
    // The short ones are listed whether or not they go to bjpl.
    for (const bool copy_short : {true, false}) {
        const ReviewSelection s =
            select_reviews(review_data({kNoReview, k30, k29}), extraction_markers(), copy_short);
        // The placeholder is dropped from kept, and k29 is in short_ones whether or not copy_short
        // is set.
        EXPECT_EQ(s.kept, (Items{k30, k29}));
        EXPECT_EQ(s.short_ones, (Items{k29}));
    }
}

TEST(Reviews, EscapedMarkupComesBackAsTheBuyerWroteIt)
{
    // "A&B <good> 5&gt;4" as the browser's markup of a plain-text review list holds it.
    const ReviewSelection s =
        select_reviews(review_data({"A&amp;B &lt;good&gt; 5&amp;gt;4&nbsp;!"}), extraction_markers(), true);
    // The entities are decoded once: "&amp;gt;" becomes "&gt;", not ">", and "&nbsp;" becomes a
    // space.
    EXPECT_EQ(s.kept, (Items{"A&B <good> 5&gt;4 !"}));
    EXPECT_EQ(s.editing_text, "A&B <good> 5&gt;4 !");
    // An unknown entity and a lone "&" stay as they are.
    EXPECT_EQ(decode_page_entities("&amp;amp; &unknown; &"), "&amp; &unknown; &");
}

TEST(Reviews, MarkersComeFromTheBoxes)
{
    ExtractionMarkers markers = extraction_markers();
    markers.review_start = "<r>";
    markers.review_end = "</r>";
    // With the markers changed, reviews are cut between "<r>" and "</r>".
    EXPECT_EQ(select_reviews("<r>one</r><r>two</r>", markers, false).collection_text,
              "one\r\n\r\ntwo\r\n\r\n");
    // The same markers find nothing in the usual JSON data.
    EXPECT_EQ(select_reviews(review_data({"one"}), markers, false).collection_text, "");
}

TEST(Reviews, SeveralMegabytesOfReviews)
{
    Items many;
    // Each text is "第", the number and 19 GBK characters, more than 30 bytes, so none of the 60000
    // is short.
    for (int i = 0; i < 60000; ++i) {
        many.push_back(utf8_to_gbk("第") + std::to_string(i) +
                       utf8_to_gbk("条评价，东西很好用，物流也快，五星好评"));
    }
    const GbkText data = review_data(many);
    // Makes sure the data really is over 3 MiB before it is selected.
    ASSERT_GT(data.size(), 3u * 1024 * 1024);
    const ReviewSelection s = select_reviews(data, extraction_markers(), true);
    ASSERT_EQ(s.kept.size(), many.size());
    EXPECT_EQ(s.kept.back(), many.back());
    EXPECT_TRUE(s.short_ones.empty());
    EXPECT_TRUE(s.editing_text.empty());
}

// ---------------------------------------------------------------------------------------
// Blocking response, photos, fallback text

TEST(Extraction, BlockingResponseIsRecognisedBetweenFirstBraceAndColon)
{
    const GbkText marker = extraction_markers().blocked_flag;
    // The marker must come right after the first "{" and be followed by a colon.
    EXPECT_TRUE(is_blocking_response("{\"rgv587_flag\":\"sm\",\"url\":\"https://x/\"}", marker));
    EXPECT_TRUE(is_blocking_response("<pre>jsonp({\"rgv587_flag\": \"sm\"})</pre>", marker));
    // A space after the brace, the marker further in, other capitals, or no colon after it: each
    // of these is not a blocking response.
    EXPECT_FALSE(is_blocking_response("{ \"rgv587_flag\":\"sm\"}", marker));
    EXPECT_FALSE(is_blocking_response("{\"a\":1,\"rgv587_flag\":\"sm\"}", marker));
    EXPECT_FALSE(is_blocking_response("{\"RGV587_FLAG\":\"sm\"}", marker));
    EXPECT_FALSE(is_blocking_response("{\"rgv587_flag\"", marker));
    EXPECT_FALSE(is_blocking_response("", marker));
    // An empty marker never matches, not even text that does have a brace and a colon.
    EXPECT_FALSE(is_blocking_response("{:", ""));
}

GbkText photo(const char* address)
{
    // A photo entry in the site's form, "//address_400x400.jpg", which photo_addresses reads back
    // as "address".
    return "{\"url\":\"//" + GbkText(address) + "_400x400.jpg\"},";
}

TEST(Extraction, FivePhotoAddressesGiveThreeDownloads)
{
    // The five entries come after the comments, and all five addresses are read in order.
    const GbkText data = review_data({"x"}) + photo("img.example/1.jpg") + photo("img.example/2.jpg") +
                         photo("img.example/3.png") + photo("img.example/4.jpg") + photo("img.example/5.jpg");
    const Items addresses = photo_addresses(data, extraction_markers());
    EXPECT_EQ(addresses, (Items{"img.example/1.jpg", "img.example/2.jpg", "img.example/3.png",
                                "img.example/4.jpg", "img.example/5.jpg"}));
    SiteHosts hosts;
    hosts.pictures = "img.example";
    EXPECT_EQ(photo_downloads(addresses, hosts),
              (Items{"http://img.example/1.jpg", "http://img.example/2.jpg", "http://img.example/3.png"}));
    EXPECT_TRUE(photo_downloads({}, hosts).empty());
}

// The data names the photos' host itself: a photo off the picture servers is never read
// and the next one takes its place; a photo naming its own scheme is read from the host
// that was checked, never as "http://https://...".
TEST(Extraction, PhotosAreReadOnlyFromThePictureServers)
{
    SiteHosts hosts;
    hosts.pictures = "img.example";
    EXPECT_EQ(photo_downloads({"evil.example/1.jpg", "https://img.example/2.jpg",
                               "//https://img.example/3.jpg", "img.example:8443/4.jpg", "a.img.example/5.jpg",
                               "img.example/6.jpg", "img.example/7.jpg"},
                              hosts),
              (Items{"https://img.example/2.jpg", "http://a.img.example/5.jpg", "http://img.example/6.jpg"}));
    EXPECT_TRUE(photo_downloads({"img.example/1.jpg"}, SiteHosts{}).empty()); // alicdn.com by default
}

TEST(Extraction, PhotoAddressWithoutItsEndIsNotTaken)
{
    // Without the "_400x400.jpg" ending the entry has no end marker, so nothing is read.
    EXPECT_TRUE(photo_addresses("{\"url\":\"//img.example/1.jpg\"}", extraction_markers()).empty());
}

TEST(Extraction, PhotoPaths)
{
    // photo_path gives a GBK path in the 原图 folder, named by the number.
    EXPECT_EQ(qv::gbk_to_utf8(photo_path(1)), "C:\\Quorvix\\原图\\1.jpg");
    EXPECT_EQ(qv::gbk_to_utf8(photo_path(3)), "C:\\Quorvix\\原图\\3.jpg");
}

TEST(FallbackText, LengthAndForm)
{
    const GbkText& text = fallback_review_text();
    // The fallback text is 987 bytes and starts with the sentence below.
    EXPECT_EQ(text.size(), 987u);
    const GbkText first = utf8_to_gbk("这是一条好评段子，花钱的评价，麻烦你们认真点！");
    EXPECT_EQ(text.substr(0, first.size()), first);

    // Three paragraphs, none of them empty or broken across lines, and the blank line that
    // ends every collected review.
    ASSERT_TRUE(text.ends_with("\r\n\r\n"));
    // The last 4 bytes, the closing blank line, are cut off before splitting on the blank lines
    // between paragraphs.
    const Items paragraphs = qv::split_text(text.substr(0, text.size() - 4), "\r\n\r\n");
    ASSERT_EQ(paragraphs.size(), 3u);
    for (const GbkText& p : paragraphs) {
        EXPECT_FALSE(p.empty());
        EXPECT_EQ(p.find_first_of("\r\n"), GbkText::npos);
    }
    // Every byte pair is real GBK: the text survives a round trip through UTF-8.
    const std::string utf8 = qv::gbk_to_utf8(text);
    // U+FFFD in the UTF-8 would mark a byte pair that is not valid GBK.
    EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(utf8_to_gbk(utf8), text);
}

// Whatever an extraction leaves in cjpl ends with a blank line, so the next collection's
// first review starts a paragraph of its own.
struct CollectionEndCase
{
    const char* name;
    // Builds the text that would already be in cjpl.
    GbkText (*text)();
};

std::ostream& operator<<(std::ostream& os, const CollectionEndCase& c)
{
    return os << c.name;
}

class CollectionEndTable : public testing::TestWithParam<CollectionEndCase>
{
};

TEST_P(CollectionEndTable, NextReviewStartsItsOwnParagraph)
{
    const GbkText before = GetParam().text();
    const GbkText next =
        select_reviews(review_data({kFourBytes}), extraction_markers(), false).collection_text;
    const GbkText both = before + next;
    ASSERT_GE(before.size(), 4u);
    // The last four bytes before the join must be "\r\n\r\n", directly followed by the next
    // review.
    EXPECT_EQ(both.substr(before.size() - 4, 4 + kFourBytes.size()), "\r\n\r\n" + kFourBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Extraction, CollectionEndTable,
    testing::Values(
        CollectionEndCase{
            "collected_reviews",
            [] {
                // Two non-short reviews without copy_short, so this text ends with k30 and its
                // blank line.
                return select_reviews(review_data({k29, k30}), extraction_markers(), false).collection_text;
            }},
        CollectionEndCase{"fallback_text", [] { return fallback_review_text(); }}),
    [](const testing::TestParamInfo<CollectionEndCase>& info) { return std::string(info.param.name); });

} // namespace
