/*
 * Checks clip_to_card, which takes a wanted left position, an element's size and the card's extent
 * and gives back where the element may sit. The rows expect a plain clamp to 0 through extent −
 * size when the element fits. A wider element instead keeps at least 8 pixels over the card, or
 * the whole card when the card is narrower than 8.
 */
#include "coupon/drag_clip.h"

#include <gtest/gtest.h>

namespace qv::coupon {
namespace {

// One row: the wanted left, the element size and the card extent go in, and the clipped left is
// expected out.
struct ClipCase
{
    const char* name;
    int wanted;
    int size;
    int extent;
    int expected;
};

// Names a failing row by its name alone.
void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClipToCard : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(ClipToCard, KeepsTheElementOnTheCard)
{
    const ClipCase& c = GetParam();
    EXPECT_EQ(clip_to_card(c.wanted, c.size, c.extent), c.expected);
}

// Worked: 429 wide on 408 may run from 8 − 429 = −421 to 408 − 8 = 400. An empty label may sit
// from 0 up to 408 itself. On a card 5 wide the range ends at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipToCard,
    ::testing::Values(ClipCase{"inside_is_kept", 120, 84, 408, 120},
                      ClipCase{"left_edge_exactly", 0, 84, 408, 0},
                      ClipCase{"right_edge_exactly", 324, 84, 408, 324},
                      ClipCase{"past_left_stops_at_edge", -50, 84, 408, 0},
                      ClipCase{"past_right_stops_at_edge", 400, 84, 408, 324},
                      ClipCase{"far_outside_stops_at_edge", -100000, 84, 408, 0},
                      ClipCase{"as_wide_as_the_card_sits_at_zero", 30, 408, 408, 0},
                      // A shop name wider than the card sits at a negative left already.
                      ClipCase{"wider_than_card_keeps_its_negative_left", -10, 429, 408, -10},
                      ClipCase{"wider_than_card_keeps_a_grip_left", -1000, 429, 408, 8 - 429},
                      ClipCase{"wider_than_card_keeps_a_grip_right", 1000, 429, 408, 400},
                      ClipCase{"empty_label_anywhere_on_the_card", 408, 0, 408, 408},
                      ClipCase{"empty_label_not_past_the_edge", 409, 0, 408, 408},
                      ClipCase{"tiny_card_grip_is_the_card", 50, 20, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::coupon
