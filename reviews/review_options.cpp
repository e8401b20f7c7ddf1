/*
 * Maps ReviewOptions to and from settings entries. kSwitches pairs each key with a member pointer
 * into either ReviewOptions or its filter, and member() picks the one that is set. Reading and
 * writing walk the same table, so keys and order match. The page count is stored as digits and
 * clamped when read.
 */
#include "reviews/review_options.h"

#include "common/gbk.h"
#include "common/settings.h"
#include "common/text.h"

#include <algorithm>
#include <charconv>

namespace qv::reviews {

namespace {

struct Switch
{
    const char* key; // UTF-8
    // In every table entry exactly one of plain and filter is non-null.
    bool ReviewOptions::*plain;
    bool ReviewFilter::*filter;
};

const Switch kSwitches[] = {
    {"采集多页评论", &ReviewOptions::multi_page, nullptr},
    {"包含追评", nullptr, &ReviewFilter::follow_ups},
    {"只采集有图评论", nullptr, &ReviewFilter::photos_only},
    {"去除重复评论", nullptr, &ReviewFilter::no_repeats},
};

constexpr const char* kPagesKey = "评论页数";

bool& member(ReviewOptions& options, const Switch& s)
{
    return s.plain ? options.*s.plain : options.filter.*s.filter;
}

} // namespace

int clamp_review_pages(std::string_view text)
{
    const GbkText digits = trim_spaces(text);
    long value = 0;
    // Trailing text, an empty string or overflow gives the default. " 12 " gives 12, "12页" and
    // "99999999999999999999" give 5, while "-3" gives 1 and "99" gives 50.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return kDefaultReviewPages;
    }
    return static_cast<int>(std::clamp<long>(value, 1, kMaxReviewPages));
}

ReviewOptions read_review_options()
{
    ReviewOptions options;
    for (const Switch& s : kSwitches) {
        // A missing or unrecognised value reads as off.
        member(options, s) = switch_value(read_setting(utf8_to_gbk(s.key))).value_or(false);
    }
    const GbkText pages = read_setting(utf8_to_gbk(kPagesKey));
    // An absent count gives the default; anything else is clamped.
    options.max_pages = pages.empty() ? kDefaultReviewPages : clamp_review_pages(pages);
    return options;
}

std::vector<ProfileEntry> review_option_entries(const ReviewOptions& options)
{
    // member() takes a non-const reference, hence the copy.
    ReviewOptions copy = options;
    std::vector<ProfileEntry> entries;
    for (const Switch& s : kSwitches) {
        entries.push_back({utf8_to_gbk(s.key), switch_text(member(copy, s))});
    }
    entries.push_back({utf8_to_gbk(kPagesKey), std::to_string(options.max_pages)});
    return entries;
}

bool write_review_options(const ReviewOptions& options)
{
    // The WriteResult converts to bool for success.
    return static_cast<bool>(write_settings(settings_file(), review_option_entries(options)));
}

} // namespace qv::reviews
