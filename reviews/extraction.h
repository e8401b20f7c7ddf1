#pragma once
// Cutting reviews and review-photo addresses out of the review list's data.
//
// The pieces here are the extraction tick's decisions, free of windows: which reviews go
// into the collection box cjpl, which short ones into the editing box bjpl, and which
// photo addresses are fetched. browser_logic.cpp hands them the page the browser gave
// (page_source.h), applies them to the controls and does the downloads.

#include "common/sites.h"
#include "common/text.h"

#include <string_view>
#include <vector>

namespace qv::reviews {

// The optional arguments of collect_between.
struct CollectOptions
{
    bool ignore_case = false;      // both markers found without regard to ASCII case
    long max_length = 0;           // when not 0, only items shorter than this (in bytes) are kept
    GbkText prefix;                // put in front of each item
    GbkText suffix;                // put behind each item
    bool add_start_marker = false; // the start marker in front of each item (before the prefix)
    bool add_end_marker = false;   // the end marker behind each item (after the suffix)
    long start_position = 0;       // 1-based byte where the first search begins; 0 or 1: the start
};

// Every text between a start marker and the next end marker, in order, into `items` (which
// is emptied first); returns the number of items. Each search for the next start marker
// begins at the first byte of the item just taken, so items may overlap. Both searches
// only move forward, so a long review list is cut in one short pass and nothing else
// runs meanwhile. An empty start marker finds nothing.
long collect_between(std::string_view text, std::string_view start_marker, std::string_view end_marker,
                     std::vector<GbkText>& items, const CollectOptions& options = {});

// The texts that the extraction looks for in the review data. The defaults are the
// program's own table; the main window's hidden parameter boxes show the same texts.
struct ExtractionMarkers
{
    GbkText blocked_flag; // what marks the site's blocking response
    GbkText review_start; // start of a review text
    GbkText review_end;   // end of a review text
    GbkText photo_start;  // start of a photo address
    GbkText photo_end;    // end of a photo address
};

// The marker table.
const ExtractionMarkers& extraction_markers();
// The main window's hidden boxes that show this table, by name.
std::vector<NamedText> extraction_marker_boxes();

// At most this many photos are fetched per collection.
inline constexpr int kMaxPhotos = 3;
// Reviews shorter than this many bytes also go to bjpl (when asked for).
inline constexpr std::size_t kShortReviewBytes = 30;

// True when the working file holds the site's blocking response instead of review data:
// the text between the first "{" and the next ":" is the blocked flag.
bool is_blocking_response(std::string_view source, std::string_view blocked_flag);

// True for a review that is not kept: one carrying a "status"...."date" fragment, and the
// site's placeholder for a buyer who wrote nothing ("此用户没有填写评价。").
bool is_skipped_review(std::string_view review);

// The text with the entities that the browser writes into a page's markup (&amp; &lt;
// &gt; &quot; &#39; &nbsp;) turned back into their characters, in one pass.
GbkText decode_page_entities(std::string_view text);

struct ReviewSelection
{
    std::vector<GbkText> kept;       // the reviews in order, skipped ones left out
    std::vector<GbkText> short_ones; // the kept ones shorter than kShortReviewBytes
    GbkText collection_text;         // appended to cjpl: every kept review followed by "\r\n\r\n"
    GbkText editing_text;            // appended to bjpl: the short ones, when asked for, unseparated
};

// The reviews of the source (between hqpl and hqpl2); `copy_short` is the check box sjscpl.
ReviewSelection select_reviews(std::string_view source, const ExtractionMarkers& markers, bool copy_short);

// Every photo address of the source (between hqtpz and hqtpy), without a scheme.
std::vector<GbkText> photo_addresses(std::string_view source, const ExtractionMarkers& markers);

// The addresses actually read: the first kMaxPhotos on the site's picture servers, each
// as picture_request gives it ("http://" in front unless it names its own scheme); a
// photo elsewhere is never read.
std::vector<GbkText> photo_downloads(const std::vector<GbkText>& addresses,
                                     const SiteHosts& hosts = site_hosts());

// "C:\\Quorvix\\原图\\<n>.jpg" for n = 1..kMaxPhotos.
GbkText photo_path(int n);

// cjpl's whole content when the site blocked the review list: a ready five-star review
// of 987 bytes in three paragraphs, ending with "\r\n\r\n" like every collected review.
const GbkText& fallback_review_text();

} // namespace qv::reviews
