#pragma once
// What the browser window does when a page has finished loading in its browser control.
//
// The decision depends only on the page's source, the marker texts, the site's hosts and
// the item id, so it is made here, without Qt, as an ordered list of actions; the window
// logic (browser_logic.h) carries them out.

#include "common/sites.h"
#include "common/text.h"

#include <string_view>
#include <vector>

namespace qv::reviews {

// The texts that the page events look for in a loaded page. The defaults are the
// program's own table; the browser window's hidden parameter boxes show the same texts.
struct ReviewPageMarkers
{
    GbkText check_address_end; // end of the slider-check address
    GbkText review_data_start; // start of the review-data test
    GbkText review_data_end;   // end of the review-data test
    GbkText blocked_start;     // start of the blocking-response test
    GbkText blocked_end;       // end of the blocking-response test
};

// The marker table.
const ReviewPageMarkers& review_page_markers();
// The browser window's hidden boxes that show this table, by name.
std::vector<NamedText> review_page_marker_boxes();

struct PageAction
{
    enum class Kind {
        SetClosable,       // kfbgb := text ("1" lets the window close, "2" refuses)
        ShowWindow,        // the browser window becomes visible
        HideWindow,        // the browser window becomes invisible
        Navigate,          // the browser control goes to text
        Status,            // 状态条2 shows text alone, in a pane `number` pixels wide
        SetCheckAddress,   // 编辑框5 := text
        Pause,             // the user-interface thread sleeps `number` ms
        EnableCheckButton, // yjcj5 is enabled
        SetTimerPeriod,    // 时钟3's period := number
    };

    Kind kind;
    GbkText text;
    int number = 0;

    bool operator==(const PageAction&) const = default;
};

// The sign-in page, asked to come back to the points page after a successful sign-in.
GbkText sign_in_address(const SiteHosts& hosts);

// The actions for one loaded page, in the order they must run. Every test is evaluated
// on its own; when several match, their actions follow one another.
// `page` is the page of the review list being read: a sign-in or slider check returns to it.
std::vector<PageAction> page_event_actions(std::string_view source, const ReviewPageMarkers& markers,
                                           const SiteHosts& hosts, std::string_view item_id, int page = 1);

} // namespace qv::reviews
