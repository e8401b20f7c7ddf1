#include "reviews/extraction.h"

#include "common/gbk.h"
#include "common/work_files.h"

#include <optional>

namespace qv::reviews {

long collect_between(std::string_view text, std::string_view start_marker, std::string_view end_marker,
                     std::vector<GbkText>& items, const CollectOptions& options)
{
    items.clear();
    // An empty start marker would be found again at the same place forever.
    if (start_marker.empty()) {
        return 0;
    }
    long position = options.start_position;
    // Both searches only move forward: each walks the character grid once, however
    // many items a long run of two-byte characters holds.
    MarkerSearch starts(text, start_marker, options.ignore_case);
    MarkerSearch ends(text, end_marker, options.ignore_case);
    for (;;) {
        const long found = starts.find(position);
        if (found < 0) {
            break;
        }
        position = found + static_cast<long>(start_marker.size());
        const long end = ends.find(position);
        if (end < 0) {
            break;
        }
        GbkText item = options.prefix;
        item += text.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(end - position));
        item += options.suffix;
        if (options.add_start_marker) {
            item.insert(0, start_marker);
        }
        if (options.add_end_marker) {
            item += end_marker;
        }
        if (options.max_length == 0 || static_cast<long>(item.size()) < options.max_length) {
            items.push_back(std::move(item));
        }
        // The next search starts inside the item just taken (`position` is its first byte).
    }
    return static_cast<long>(items.size());
}

const ExtractionMarkers& extraction_markers()
{
    static const ExtractionMarkers markers{
        .blocked_flag = "\"rgv587_flag\"",
        .review_start = "\"content\":\"",
        .review_end = "\",\"rateId\"",
        .photo_start = "\"url\":\"//",
        .photo_end = "_400x400.jpg\"",
    };
    return markers;
}

std::vector<NamedText> extraction_marker_boxes()
{
    const ExtractionMarkers& markers = extraction_markers();
    return {
        {u"rgv587", markers.blocked_flag}, {u"hqtpz", markers.photo_start}, {u"hqtpy", markers.photo_end},
        {u"hqpl", markers.review_start},   {u"hqpl2", markers.review_end},
    };
}

bool is_blocking_response(std::string_view source, std::string_view blocked_flag)
{
    return !blocked_flag.empty() && cut_between(source, "{", ":") == blocked_flag;
}

bool is_skipped_review(std::string_view review)
{
    static const GbkText no_review_start = utf8_to_gbk("此用户没有");
    static const GbkText no_review_end = utf8_to_gbk("评价。");
    static const GbkText no_review_middle = utf8_to_gbk("填写");
    return !cut_between(review, "status", "date").empty() ||
           cut_between(review, no_review_start, no_review_end) == no_review_middle;
}

GbkText decode_page_entities(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '},
    };
    GbkText out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, plain] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += plain;
                    i += entity.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i];
        }
    }
    return out;
}

ReviewSelection select_reviews(std::string_view source, const ExtractionMarkers& markers, bool copy_short)
{
    std::vector<GbkText> reviews;
    collect_between(source, markers.review_start, markers.review_end, reviews);
    ReviewSelection selection;
    for (GbkText& review : reviews) {
        if (is_skipped_review(review)) {
            continue;
        }
        // A review list shown as plain text comes back from the browser as markup,
        // with "&", "<" and ">" escaped.
        review = decode_page_entities(review);
        selection.collection_text += review;
        selection.collection_text += "\r\n\r\n";
        if (review.size() < kShortReviewBytes) {
            if (copy_short) {
                selection.editing_text += review;
            }
            selection.short_ones.push_back(review);
        }
        selection.kept.push_back(std::move(review));
    }
    return selection;
}

std::vector<GbkText> photo_addresses(std::string_view source, const ExtractionMarkers& markers)
{
    std::vector<GbkText> addresses;
    collect_between(source, markers.photo_start, markers.photo_end, addresses);
    return addresses;
}

std::vector<GbkText> photo_downloads(const std::vector<GbkText>& addresses, const SiteHosts& hosts)
{
    std::vector<GbkText> downloads;
    for (const GbkText& address : addresses) {
        if (downloads.size() >= static_cast<std::size_t>(kMaxPhotos)) {
            break;
        }
        // The data names the photos' host itself: only the site's picture servers are
        // read, and from the host that was checked.
        if (std::optional<GbkText> request = picture_request(address, hosts)) {
            downloads.push_back(std::move(*request));
        }
    }
    return downloads;
}

GbkText photo_path(int n)
{
    return work::photo_file(n);
}

const GbkText& fallback_review_text()
{
    // Each paragraph is a single line; the lengths add up to 987 GBK bytes with the two
    // "\r\n\r\n" separators and the blank line that ends it, as it ends every collected
    // review, so a later collection's first review starts a paragraph of its own (the
    // tests hold it to that).
    static const GbkText text =
        utf8_to_gbk("这是一条好评段子，花钱的评价，麻烦你们认真点！宝贝收到了，包装得很用心，外箱和里面的小盒"
                    "子都完好无损，"
                    "拆开以后一眼就喜欢上了。做工精细，用料扎实，线头和边角都处理得干干净净，和详情页的图片一"
                    "模一样，没有一点"
                    "色差。上手试用了一个星期才来写评价，用起来顺手又方便，细节也看得出厂家是用了心的，质量完"
                    "全对得起这个价钱，"
                    "比实体店里看到的同类东西还要好，家里人看了也都说买得值，这次真的买对了。"
                    "\r\n\r\n"
                    "再说说店家的服务，客服小姐姐回复特别快，问什么都耐心解答，还主动提醒了使用时要注意的地方"
                    "，一点也不敷衍。"
                    "下单当天就发货了，物流也给力，三天就送到家门口，快递小哥态度很好，还帮忙搬上了楼。整个购"
                    "物过程省心省力，"
                    "没有任何糟心的地方，售后也有保障，之前有个小问题联系客服，很快就帮我处理好了，没有推脱。"
                    "这样的店铺真的值得"
                    "信赖，难怪回头客这么多。"
                    "\r\n\r\n"
                    "总的来说，这是一次非常满意的购物，5颗星的好评送给认真负责的卖家！已经推荐给身边的朋友和"
                    "家人了，以后有需要"
                    "还会再来回购，也希望店家一直保持这样的品质和服务，生意越来越红火。给还在犹豫的亲们参考一"
                    "下，东西真的不错，"
                    "放心下单，不会后悔的！真心推荐，必须好评！"
                    "\r\n\r\n");
    return text;
}

} // namespace qv::reviews
