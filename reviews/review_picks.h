#pragma once
// What the review buttons offer from the last collection: the photos a batch at a
// time, and short reviews picked at random.

#include "common/text.h"

#include <cstddef>
#include <random>
#include <vector>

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

} // namespace qv::reviews
