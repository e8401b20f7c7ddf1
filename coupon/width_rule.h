#pragma once
// How wide a card label is: its caption's length in bytes times its font size in
// points, with the point size taken the way Windows reports it (MulDiv rounding).

#include "common/mul_div.h"

#include <cstddef>

namespace qv::coupon {

// bytes x points, saturating at the largest int instead of wrapping.
int label_width(std::size_t caption_bytes, int point_size);

// (card_width - label_width) / 2, truncated toward zero: a label wider than the card
// gets a negative left (429 on 408 -> -10, not -11).
int centred_left(int card_width, int label_width);

} // namespace qv::coupon
