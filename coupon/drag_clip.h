#pragma once
// Where a dragged card element may go: it must never be lost outside the card.

namespace qv::coupon {

// Part of an element wider (or taller) than the card that always stays on the card.
inline constexpr int kDragGrip = 8;

// The place nearest to `wanted` on one axis for an element of `size` on a card of
// `extent`: an element that fits stays wholly on the card; a larger one keeps at
// least kDragGrip pixels (or the whole card, when smaller) on it.
int clip_to_card(int wanted, int size, int extent);

} // namespace qv::coupon
