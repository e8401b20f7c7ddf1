#pragma once
// The options of the 评论 menu, kept in config.ini (section "配置") as "真"/"假" like the
// program's other switches, and the page count as digits. Every option is off by default,
// and then the review collection is the first page of the list, as it has always been.

#include "common/profile.h"
#include "reviews/review_records.h"

#include <vector>

namespace qv::reviews {

inline constexpr int kDefaultReviewPages = 5;
inline constexpr int kMaxReviewPages = 50;

struct ReviewOptions
{
    bool multi_page = false;             // 采集多页评论
    int max_pages = kDefaultReviewPages; // 设置页数…: 1..kMaxReviewPages
    ReviewFilter filter;                 // 包含追评, 只采集有图评论, 去除重复评论

    bool operator==(const ReviewOptions&) const = default;
};

// The page count as the user typed it, kept within 1..kMaxReviewPages; anything that is
// not a number gives the default.
int clamp_review_pages(std::string_view text);

ReviewOptions read_review_options();
// The settings that keep the options, in the order written.
std::vector<ProfileEntry> review_option_entries(const ReviewOptions& options);
// Writes every option in one rewrite; false when the settings file could not be written.
bool write_review_options(const ReviewOptions& options);

} // namespace qv::reviews
