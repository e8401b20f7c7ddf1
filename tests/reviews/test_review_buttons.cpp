/*
 * Tests photo_batch, which takes an address list three at a time and starts over after the last
 * batch, and pick_reviews, which draws distinct texts from a pool. A seeded std::mt19937 makes
 * every run see the same draws. addresses(n) builds "h/1" to "h/n" so that expected batches read
 * by position.
 */
#include "reviews/review_picks.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::reviews {
namespace {

std::vector<GbkText> addresses(int n)
{
    std::vector<GbkText> list;
    for (int i = 1; i <= n; ++i) {
        list.push_back("h/" + std::to_string(i));
    }
    return list;
}

struct BatchCase
{
    const char* name;
    int addresses;
    std::size_t batch;
    std::vector<GbkText> expected;
};

void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhotoBatch : public ::testing::TestWithParam<BatchCase>
{
};

TEST_P(PhotoBatch, TakesThreeAndWrapsAfterTheLast)
{
    EXPECT_EQ(photo_batch(addresses(GetParam().addresses), GetParam().batch), GetParam().expected);
}

// Seven addresses form three batches (0 to 2), so batch 3 wraps to the first; two addresses form
// one batch, so batch 1 gives both.
INSTANTIATE_TEST_SUITE_P(Cases, PhotoBatch,
                         ::testing::Values(BatchCase{"first", 7, 0, {"h/1", "h/2", "h/3"}},
                                           BatchCase{"second", 7, 1, {"h/4", "h/5", "h/6"}},
                                           BatchCase{"short_last_batch", 7, 2, {"h/7"}},
                                           BatchCase{"wraps_to_the_first", 7, 3, {"h/1", "h/2", "h/3"}},
                                           BatchCase{"fewer_than_three", 2, 1, {"h/1", "h/2"}},
                                           BatchCase{"none", 0, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PickReviews, DrawsDistinctReviewsFromThePool)
{
    std::mt19937 random(7);
    // "b" appears twice, so the check also covers a duplicate text never being drawn twice into
    // one pick.
    const std::vector<GbkText> pool = {"a", "b", "c", "d", "b"};
    for (int round = 0; round < 50; ++round) {
        const GbkText pick = pick_reviews(pool, 3, "", random);
        std::multiset<GbkText> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = pick.find("\xA3\xAC", start); // the full-width comma
            // Once no comma is left, comma is npos and substr takes the rest, so the last part is
            // kept before the loop breaks.
            parts.insert(pick.substr(start, comma - start));
            if (comma == GbkText::npos) {
                break;
            }
            start = comma + 2;
        }
        ASSERT_EQ(parts.size(), 3u) << pick;
        for (const GbkText& part : parts) {
            EXPECT_EQ(parts.count(part), 1u) << pick;
            EXPECT_TRUE(part == "a" || part == "b" || part == "c" || part == "d") << pick;
        }
    }
}

TEST(PickReviews, AvoidsRepeatingThePreviousPick)
{
    std::mt19937 random(1);
    const std::vector<GbkText> pool = {"x", "y"};
    for (int round = 0; round < 30; ++round) {
        EXPECT_NE(pick_reviews(pool, 1, "x", random), "x");
    }
    // A one-text pool returns that text even though it repeats the previous pick, and asking for
    // three still gives just the one; an empty pool gives empty text.
    EXPECT_EQ(pick_reviews({"only"}, 3, "only", random), "only");
    EXPECT_EQ(pick_reviews({}, 3, "", random), "");
}

} // namespace
} // namespace qv::reviews
