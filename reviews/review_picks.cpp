/*
 * Helpers behind the review buttons. photo_batch slices the addresses into groups of kMaxPhotos
 * and wraps the batch index with a modulo, so a caller can keep incrementing a counter.
 * pick_reviews removes duplicate texts, shuffles a copy with the caller's engine, joins up to
 * count of them with a full-width comma, and redraws a bounded number of times to avoid repeating
 * the previous pick.
 */
#include "reviews/review_picks.h"

#include "common/gbk.h"
#include "reviews/extraction.h"

#include <algorithm>

namespace qv::reviews {

std::size_t photo_batch_count(std::size_t addresses)
{
    // Ceiling division: with three a batch, 7 addresses give 3 batches and 0 give none.
    return (addresses + kMaxPhotos - 1) / kMaxPhotos;
}

std::vector<GbkText> photo_batch(const std::vector<GbkText>& addresses, std::size_t batch)
{
    const std::size_t batches = photo_batch_count(addresses.size());
    if (batches == 0) {
        return {};
    }
    // Any counter value works. With 7 addresses, batch 4 wraps to batch 1 (items 3..5), and batch
    // 2 gives the single item 6.
    const std::size_t first = (batch % batches) * kMaxPhotos;
    const std::size_t last = std::min(addresses.size(), first + kMaxPhotos);
    return {addresses.begin() + static_cast<std::ptrdiff_t>(first),
            addresses.begin() + static_cast<std::ptrdiff_t>(last)};
}

GbkText pick_reviews(const std::vector<GbkText>& pool, std::size_t count, const GbkText& previous,
                     std::mt19937& random)
{
    // Distinct texts only: the same short review often comes from several buyers.
    std::vector<GbkText> distinct;
    // Keeps first-seen order; repeated buyers' identical texts count once.
    for (const GbkText& review : pool) {
        if (std::find(distinct.begin(), distinct.end(), review) == distinct.end()) {
            distinct.push_back(review);
        }
    }
    const GbkText comma = utf8_to_gbk("，");
    auto draw = [&] {
        // The copy is shuffled so distinct stays intact for redraws.
        std::vector<GbkText> shuffled = distinct;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // A count of 0 gives an empty pick.
        shuffled.resize(std::min(count, shuffled.size()));
        GbkText joined;
        for (const GbkText& review : shuffled) {
            joined += joined.empty() ? review : comma + review;
        }
        return joined;
    };
    GbkText pick = draw();
    // A handful of draws finds another pick whenever there is one.
    for (int attempt = 0; attempt < 16 && pick == previous && distinct.size() > 1; ++attempt) {
        pick = draw();
    }
    return pick;
}

} // namespace qv::reviews
