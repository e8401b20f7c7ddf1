// The browser window's page events and the review extraction on any page source: the
// deciding code and the cutting run to their end on whatever a site sends, and what
// they cut out lies inside the page.
//
// Input: flags byte (bit 0: copy short reviews), item id (length-prefixed), page
// source (the rest).

#include "common/sites.h"
#include "fuzz/fuzz_input.h"
#include "reviews/extraction.h"
#include "reviews/page_events.h"
#include "reviews/review_records.h"

using qv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Input input(data, size);
    const std::uint8_t flags = input.byte();
    const bool copy_short = (flags & 1) != 0;
    const std::string item = input.part();
    const std::string source = input.rest();

    const qv::reviews::ReviewPageMarkers& page_markers = qv::reviews::review_page_markers();
    const qv::reviews::ExtractionMarkers& markers = qv::reviews::extraction_markers();
    const qv::SiteHosts hosts;

    for (const auto& action : qv::reviews::page_event_actions(source, page_markers, hosts, item)) {
        check(action.kind >= qv::reviews::PageAction::Kind::SetClosable &&
                  action.kind <= qv::reviews::PageAction::Kind::SetTimerPeriod,
              "a known action");
    }
    qv::reviews::is_blocking_response(source, markers.blocked_flag);
    const auto selection = qv::reviews::select_reviews(source, markers, copy_short);
    (void)selection;
    const auto addresses = qv::reviews::photo_addresses(source, markers);
    qv::reviews::photo_downloads(addresses, hosts);
    qv::reviews::decode_page_entities(source);

    // The review data read as records: every record's texts are cut from the page, and
    // the filters never keep more than they were given.
    const auto records = qv::reviews::parse_review_records(source);
    qv::reviews::SeenReviews seen;
    const auto filtered = qv::reviews::filter_reviews(
        records, qv::reviews::ReviewFilter{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0}, copy_short,
        seen);
    check(filtered.kept.size() <= records.size(), "filtering never adds reviews");

    // Every item collect_between cuts lies between its markers in the page.
    std::vector<qv::GbkText> items;
    const std::string start = item.substr(0, item.size() / 2);
    const std::string end = item.substr(item.size() / 2);
    const long count = qv::reviews::collect_between(source, start, end, items, {});
    check(count == long(items.size()), "the count is the number of items");
    for (const auto& cut : items) {
        std::string around = start;
        around += cut;
        around += end;
        check(source.find(around) != std::string::npos, "an item lies between its markers");
    }
    return 0;
}
