#pragma once
// The buttons that work on what the last collection found: 换一批图 (the next three
// review photos), 换一批评语 (another pick of reviews for the editing box), 复制评语
// (copy the edited review) and 添加评语头 (put the review header in front of it).

#include "common/text.h"

#include <cstddef>
#include <random>
#include <vector>

namespace qv::ui {
class BrowserWindow;
class MainWindow;
} // namespace qv::ui

namespace qv::reviews {

// How many short reviews one pick of 换一批评语 puts together.
inline constexpr std::size_t kReviewsPerPick = 3;

// The photos of batch `batch` (0-based, three a batch), wrapping to the first batch
// after the last; empty without addresses.
std::vector<GbkText> photo_batch(const std::vector<GbkText>& addresses, std::size_t batch);
std::size_t photo_batch_count(std::size_t addresses);

// Up to `count` distinct reviews drawn at random, joined by a full-width comma. When
// the pool allows it, the pick differs from `previous`.
GbkText pick_reviews(const std::vector<GbkText>& pool, std::size_t count, const GbkText& previous,
                     std::mt19937& random);

// Attaches hypt, cxsc, qk1 and qk2. The review controller (install_reviews) must be
// installed on the browser window first.
void install_review_buttons(ui::MainWindow& main, ui::BrowserWindow& browser);

} // namespace qv::reviews
