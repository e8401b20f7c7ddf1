#pragma once
// The review data of one page of the review list read as what it is, a list of reviews
// each with its follow-up and photos, for the options of the 评论 menu (follow-ups,
// reviews with photos only, no repeats) and for the export. With every option off the
// extraction keeps cutting the page by its markers (extraction.h).

#include "common/text.h"
#include "reviews/extraction.h"
#include "reviews/page_source.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qv::reviews {

struct ReviewRecord
{
    GbkText text;      // the buyer's review ("content"), for the boxes and working files
    GbkText follow_up; // the follow-up review ("append" → "content"), empty without one
    std::vector<GbkText>
        photos; // photo addresses of the review and its follow-up, as photo_addresses gives them
    // The same texts as the page had them, in UTF-8 (an emoji stays an emoji); empty when
    // the record was read from GBK text.
    std::string text_unicode = {};
    std::string follow_up_unicode = {};

    // The texts for files that hold Unicode (评论.csv): as the page had them, or the GBK
    // texts converted when that is all there is.
    std::string unicode_text() const;
    std::string unicode_follow_up() const;

    bool operator==(const ReviewRecord&) const = default;
};

// The reviews of a page of review data ('({..."comments":[{...}, ...]...})', as text or
// as the browser shows it, with "&", "<" and ">" escaped), in page order. JSON escapes
// and the browser's entities are decoded. Anything that is not review data gives none.
// From GBK text:
std::vector<ReviewRecord> parse_review_records(std::string_view source);
// From the page as the browser gave it, keeping every character in the Unicode texts:
std::vector<ReviewRecord> parse_review_records(const PageSource& page);

// The options of the 评论 menu that change what one page yields.
struct ReviewFilter
{
    bool follow_ups = false;  // 包含追评
    bool photos_only = false; // 只采集有图评论
    bool no_repeats = false;  // 去除重复评论
    bool any() const { return follow_ups || photos_only || no_repeats; }
    bool operator==(const ReviewFilter&) const = default;
};

// The text a follow-up gets in cjpl: "追评：" and the follow-up, on a line of its own.
GbkText follow_up_line(std::string_view follow_up);

// The reviews already in cjpl's text, as 去除重复评论 compares them: each paragraph
// (reviews end with a blank line) without its follow-up line, line ends without "\r".
std::vector<GbkText> reviews_in_collection(std::string_view collection_text);

// The review texts already collected, for 去除重复评论: a hash set, so a collection of
// tens of thousands of reviews is checked in linear time.
using SeenReviews = std::unordered_set<GbkText>;

// What a page yields with the filter: the reviews kept (placeholders for an empty review
// are never kept), cjpl's text (each review, its follow-up line when asked for, then a
// blank line), the short ones for bjpl, and the photos of the reviews kept. `seen` holds
// the review texts already collected (line ends without "\r", as reviews_in_collection
// gives them); with no_repeats a text in it (or earlier on the page) is left out, and
// every text kept is added to it.
struct FilteredPage
{
    std::vector<ReviewRecord> kept;
    ReviewSelection selection;
    std::vector<GbkText> photos;
};
FilteredPage filter_reviews(const std::vector<ReviewRecord>& records, const ReviewFilter& filter,
                            bool copy_short, SeenReviews& seen);

} // namespace qv::reviews
